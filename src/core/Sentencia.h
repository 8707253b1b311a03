#pragma once
// A statement prepared once and run many times with bound parameters: the hot paths (duplicate
// test, punch insert, send-time update) use it instead of re-parsing SQL text for every record.
#include "Valor.h"

#include <memory>
#include <string>
#include <vector>

namespace vts {

class TdmPrincipal;

enum class ETipoCampo { Texto, Entero, Entero64, Real, FechaHora };

class TSentencia {
  public:
    // `tipos` gives the type of each "?" parameter, in order.
    TSentencia(TdmPrincipal& dm, std::string sql, std::vector<ETipoCampo> tipos);
    ~TSentencia();
    TSentencia(const TSentencia&) = delete;
    TSentencia& operator=(const TSentencia&) = delete;

    // Runs a statement that returns no rows and commits it.
    void Ejecutar(const TFila& parametros);
    // Runs it once for every row of parameters, in order: the database layer's cost per execution
    // is paid once for the whole batch. Outside a TTransaccion the rows commit together or not at
    // all; inside one they stand or fall with it.
    void EjecutarLote(const std::vector<TFila>& filas);
    // Runs a select whose first column is a number and returns it from the first row (0 when null
    // or no row).
    int64_t Escalar(const TFila& parametros);

    const std::string& SQL() const { return sql_; }

  private:
    struct Impl;
    enum class EModo { Simple, ConResultado, Lote };
    void Preparar(EModo modo);
    void Cargar(const TFila& parametros);
    void CargarLote(const std::vector<TFila>& filas);
    TdmPrincipal& dm_;
    std::string sql_;
    std::vector<ETipoCampo> tipos_;
    std::unique_ptr<Impl> impl_;
};

} // namespace vts
