#pragma once
// A store whose commits can be made to fail on demand, to show what the program does when the
// engine refuses to make work durable (as a full disk or a lost connection would). A database
// trigger on transaction commit raises an exception, depending on the connection's context
// variable VTS_FALLAR_COMMIT.
#include "DModPrincipal.h"
#include "General.h"

namespace vts::test {

inline void InstalarFalloAlConfirmar(TdmPrincipal& dm) {
    EjecutarSQL(dm, "create exception E_VTS_COMMIT_RECHAZADO 'commit refused by the test store'");
    // RDB$RECORD_VERSION is the transaction that wrote a row version: the commit's own writes.
    EjecutarSQL(dm, "create trigger TR_VTS_FALLO_COMMIT on transaction commit as "
                    "declare modo varchar(20); begin "
                    "modo = rdb$get_context('USER_SESSION', 'VTS_FALLAR_COMMIT'); "
                    "if (modo = 'TODOS' "
                    "or (modo = 'DESCARGADOS' and exists (select 1 from MARCAJES where "
                    "rdb$record_version = current_transaction and FECHA_HORA_ENVIADO is null)) "
                    "or (modo = 'ENVIADOS' and exists (select 1 from MARCAJES where "
                    "rdb$record_version = current_transaction and FECHA_HORA_ENVIADO is not null))) "
                    "then exception E_VTS_COMMIT_RECHAZADO; end");
}

enum class EFalloConfirmacion {
    Ninguno,
    Todos,       // every commit
    Descargados, // commits that store downloaded punches
    Enviados,    // commits that record a service's verdict on punches
};

// Context variables belong to the connection, so this affects every commit made through `dm`.
inline void FallarConfirmaciones(TdmPrincipal& dm, EFalloConfirmacion modo) {
    const char* nombre = modo == EFalloConfirmacion::Todos         ? "TODOS"
                         : modo == EFalloConfirmacion::Descargados ? "DESCARGADOS"
                         : modo == EFalloConfirmacion::Enviados    ? "ENVIADOS"
                                                                   : "";
    (void)ConsultarValor(dm, std::string("select rdb$set_context('USER_SESSION', 'VTS_FALLAR_COMMIT', '") +
                                 nombre + "') from rdb$database");
}

} // namespace vts::test
