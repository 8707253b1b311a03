#pragma once
// A query object: one SQL text at a time, opened to stream its rows one by one (memory does not
// grow with the result), or executed as a statement that returns no rows.
#include "Valor.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vts {

class TdmPrincipal;

class TConsulta {
  public:
    explicit TConsulta(TdmPrincipal& dm);
    ~TConsulta();
    TConsulta(const TConsulta&) = delete;
    TConsulta& operator=(const TConsulta&) = delete;

    // Replacing the text closes the query.
    void SQL(std::string texto);
    const std::string& SQL() const { return sql_; }

    void Abrir();       // runs the select and stands on its first row (Eof when there is none)
    void EjecutarSQL(); // runs a statement that returns no rows; commits it
    void Cerrar();
    bool Activa() const { return activa_; }
    bool Eof() const { return eof_; }
    void Siguiente();

    const TFila& Fila() const { return fila_; }
    const std::vector<std::string>& Columnas() const { return columnas_; }
    // Value of a column of the current row by name (case-insensitive); null past the end.
    const TValor& Campo(std::string_view nombre) const;
    // Number of rows the current text selects, by a count over it as a derived table.
    int32_t NumeroFilas();

  private:
    struct Impl;
    void LeerFila();
    TdmPrincipal& dm_;
    std::string sql_;
    bool activa_ = false;
    bool eof_ = true;
    TFila fila_;
    std::vector<std::string> columnas_;
    std::unique_ptr<Impl> impl_;
};

} // namespace vts
