#include "FaseEnvio.h"

#include "FilaTerminal.h"
#include "Mensajes.h"

namespace vts {
namespace {

std::string ElementoDeFila(const TConsulta& q) {
    const TFechaHora fh = q.Campo("FECHA_HORA").FechaHora();
    return ws::ElementoMarcaje(q.Campo("ID").Entero(), q.Campo("PERSON_ID").Texto(), q.Campo("TIPO_INCIDENCIA").Texto(),
                               FechaISO(fh), HoraISO(fh));
}

} // namespace

void EjecutarFaseEnvio(TContextoSincronizacion& ctx, int32_t idTerminal, const TEnviarLote& enviar) {
    std::string error;
    int enviados = 0;
    TConsulta& q = ctx.dm.qMarcajes;
    std::exception_ptr escapado;
    try {
        q.Cerrar();
        q.SQL("select * from MARCAJES where ID_TERMINAL = " + std::to_string(idTerminal) +
              " and FECHA_HORA_ENVIADO is null");
        const int32_t pendientes = q.NumeroFilas();
        q.Abrir();
        std::string lote;
        int enLote = 0;
        ctx.barras.Posicion(TBarra::Envio, 0);
        ctx.barras.Maximo(TBarra::Envio, pendientes);
        while (!q.Eof() && error.empty()) {
            ctx.barras.Posicion(TBarra::Envio, ctx.barras.Posicion(TBarra::Envio) + 1);
            ctx.ui.ProcesarMensajes();
            lote += ElementoDeFila(q);
            if (++enLote == kMarcajesPorLote) {
                error = enviar(lote);
                if (error.empty()) {
                    enviados += enLote;
                    enLote = 0;
                    lote.clear();
                }
            }
            q.Siguiente();
        }
        if (error.empty() && enLote > 0) {
            error = enviar(lote);
            if (error.empty()) enviados += enLote;
        }
    } catch (...) {
        escapado = std::current_exception();
    }
    // The result set is not kept open: an open cursor would hold every later commit in one
    // long transaction. The statement text stays.
    q.Cerrar();
    ctx.barras.Posicion(TBarra::Envio, ctx.barras.Maximo(TBarra::Envio));
    ctx.ui.ProcesarMensajes();
    try {
        EscribirFilaTerminal(ctx.dm.tbTerminales, idTerminal, [&](TTablaCursor& tb) {
            tb.Asignar("FECHA_HORA_ULTIMO_ENVIO", ctx.reloj.Ahora().SinFraccion());
            tb.Asignar("NUM_MARCAJES_ULTIMO_ENVIO", enviados);
            tb.Asignar("MENSAJE_ERROR_ULTIMO_ENVIO", error);
        });
    } catch (...) {
        // Recording the outcome is best effort; the punches' own state is already stored.
    }
    if (escapado) std::rethrow_exception(escapado);
}

} // namespace vts
