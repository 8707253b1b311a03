#pragma once
// The engine's own client API with nothing in between, for the send phase's reference: one
// connection, its one transaction, and the send-time update prepared once.
#include <ibase.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace vts::bench {

class TMotorDirecto {
  public:
    // As Conexion (AlmacenBench.h) says: ISC_USER and ISC_PASSWORD, else SYSDBA; UTF8.
    explicit TMotorDirecto(const std::string& ruta);
    ~TMotorDirecto();
    TMotorDirecto(const TMotorDirecto&) = delete;
    TMotorDirecto& operator=(const TMotorDirecto&) = delete;

    // update MARCAJES set FECHA_HORA_ENVIADO = `enviado`, MENSAJE_ERROR_ENVIO = `mensaje` where ID = `id`
    void Marcar(int32_t id, const std::tm& enviado, const std::string& mensaje);
    // Commits the work so far, durably, and goes on in the same transaction context: a retaining
    // commit, the cheapest durable one (it writes fewer pages than a commit and a new start), as the
    // send phase's own while its cursor streams the pending punches.
    void Confirmar();

  private:
    void Comprobar(ISC_STATUS resultado, const char* paso);
    void Liberar();
    ISC_STATUS_ARRAY estado_{};
    isc_db_handle bd_ = 0;
    isc_tr_handle tr_ = 0;
    isc_stmt_handle st_ = 0;
    std::vector<char> parametros_; // the XSQLDA and its values, in one block
    XSQLDA* entrada_ = nullptr;
};

} // namespace vts::bench
