#pragma once
// A database with its cursors open and a synchronisation context over it, for the sync suites.
#include "Arranque.h"
#include "BaseDatosPrueba.h"
#include "ContextoSincronizacion.h"
#include "General.h"
#include "Reloj.h"

namespace vts::test {

class TRelojFijo : public TReloj {
  public:
    TFechaHora ahora = TFechaHora::De(2024, 5, 6, 10, 20, 30, 400);
    TFechaHora Ahora() const override { return ahora; }
};

struct TEntornoSincronizacion {
    TBaseDatosPrueba bd;
    TInteraccionGuionada ui;
    TRelojFijo reloj;
    TValoresProceso valores;
    TBarrasProgreso barras;
    TContextoSincronizacion ctx{bd.dm(), ui, reloj, valores, barras, {}, {}};

    explicit TEntornoSincronizacion(ETipoAlmacen tipo = ETipoAlmacen::Embebido) : bd(tipo) {
        bd.ConectarYAbrir();
    }
    // The same parts for a TSincronizador, which brings bars of its own.
    TRecursosSincronizacion Recursos() { return {bd.dm(), ui, reloj, valores, ctx.transporte, ctx.parada}; }
    TdmPrincipal& dm() { return bd.dm(); }
    // Inserts `n` punches of terminal `t`, ids from `primero`; `enviado` as SQL (null, or a literal).
    void Marcajes(int32_t t, int n, int primero = 1, const std::string& enviado = "null",
                  const std::string& mensaje = "null") {
        TTransaccion transaccion(dm());
        for (int i = 0; i < n; ++i)
            EjecutarSQL(dm(),
                        "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, TIPO_INCIDENCIA, "
                        "FECHA_HORA_ENVIADO, MENSAJE_ERROR_ENVIO) values (" +
                            std::to_string(primero + i) + ", " + std::to_string(t) + ", '" +
                            std::to_string(1000 + i) + "', '03/05/2021 07:04:09', '0', " + enviado + ", " +
                            mensaje + ")");
        transaccion.Confirmar();
    }
    int32_t Pendientes(int32_t t) {
        return dm().ContarRegistros("select count(*) from MARCAJES where ID_TERMINAL = " + std::to_string(t) +
                                    " and FECHA_HORA_ENVIADO is null");
    }
    // Re-reads the terminal row and stands on it.
    TTablaCursor& Fila(int32_t t) {
        dm().tbTerminales.Refrescar();
        dm().tbTerminales.Localizar(t);
        return dm().tbTerminales;
    }
};

} // namespace vts::test
