#include "FaseEnvio.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "Interaccion.h"
#include "Mensajes.h"
#include "Reloj.h"
#include "RepositorioTerminales.h"
#include "VersionesAnteriores.h"

namespace vts {
namespace {

std::string ElementoDeFila(const TConsulta& q) {
    const TFechaHora fh = q.Campo(col::kFechaHora).FechaHora();
    return ws::ElementoMarcaje(q.Campo(col::kId).Entero(), q.Campo(col::kPersonId).Texto(),
                               q.Campo(col::kTipoIncidencia).Texto(), FechaISO(fh), HoraISO(fh));
}

} // namespace

std::string TextoMarcajesSinRespuesta(int sinRespuesta) {
    return "VelTiempo left " + std::to_string(sinRespuesta) + " punch" + (sinRespuesta == 1 ? "" : "es") +
           " unanswered; " + (sinRespuesta == 1 ? "it stays" : "they stay") + " pending";
}

void EjecutarFaseEnvio(TContextoSincronizacion& ctx, int32_t idTerminal, const TEnviarLote& enviar) {
    std::string error;
    int enviados = 0;
    int sinRespuesta = 0; // punches of answered batches that the answer left out
    TTramosClaves leidos;
    std::exception_ptr escapado;
    {
        // The phase's own cursor: a window event run while the loop pumps messages may search or
        // count with the data module's objects without disturbing it.
        TConsulta q(ctx.dm);
        try {
            q.SQL(std::string("select * from ") + tabla::kMarcajes + " where " + col::kIdTerminal + " = " +
                  std::to_string(idTerminal) + " and " + col::kFechaHoraEnviado + " is null");
            const int32_t pendientes = q.NumeroFilas();
            q.Abrir();
            std::string lote;
            std::vector<int64_t> ids;
            ctx.barras.Posicion(TBarra::Envio, 0);
            ctx.barras.Maximo(TBarra::Envio, pendientes);
            auto enviarLote = [&] {
                if (ctx.ParadaSolicitada()) {
                    error = kErrorEnvioInterrumpido;
                    return;
                }
                const TResultadoLote r = enviar(lote, ids);
                error = r.error;
                // Punches the answer left out stay pending and are not counted as sent.
                if (error.empty()) {
                    const int cubiertos = r.cubiertos >= 0 ? r.cubiertos : static_cast<int>(ids.size());
                    enviados += cubiertos;
                    sinRespuesta += static_cast<int>(ids.size()) - cubiertos;
                }
                ids.clear();
                lote.clear();
            };
            while (!q.Eof() && error.empty()) {
                ctx.barras.Posicion(TBarra::Envio, ctx.barras.Posicion(TBarra::Envio) + 1);
                lote += ElementoDeFila(q);
                ids.push_back(q.Campo(col::kId).Entero());
                leidos.Anotar(ids.back());
                if (ids.size() == kMarcajesPorLote) enviarLote();
                q.Siguiente();
            }
            if (error.empty() && !ids.empty()) enviarLote();
        } catch (...) {
            escapado = std::current_exception();
            diag::Error("envío", "terminal " + std::to_string(idTerminal) +
                                     ": reading the pending punches: " + diag::TextoExcepcionActual());
        }
        // The result set is not kept open: an open cursor would hold every later commit in one
        // long transaction.
    }
    ctx.barras.Posicion(TBarra::Envio, ctx.barras.Maximo(TBarra::Envio));
    // A batch answered in part is no success: the punches left out stay pending for the next run,
    // and the row says how many.
    if (error.empty() && sinRespuesta > 0) error = TextoMarcajesSinRespuesta(sinRespuesta);
    if (!error.empty()) diag::Aviso("envío", "terminal " + std::to_string(idTerminal) + ": " + error);
    try {
        // Only the upload's own columns, by the row's ID: what the operator changed meanwhile stays.
        GuardarEstadoEnvio(ctx.dm, idTerminal, ctx.reloj.Ahora().SinFraccion(), enviados, error);
        ctx.dm.tbTerminales.Refrescar();
    } catch (const ErrorConflictoTerminal& e) {
        diag::Aviso("envío", "terminal " + std::to_string(idTerminal) + ": " + e.what());
    } catch (...) {
        // The punches' own state is already stored; only the row's summary is missing.
        diag::Error("envío",
                    "terminal " + std::to_string(idTerminal) +
                        ": recording the outcome on the terminal row: " + diag::TextoExcepcionActual());
    }
    if (enviados > 0) {
        try {
            LimpiarVersionesAnteriores(ctx, leidos);
        } catch (...) {
            // Only a cost moved: the next read of these punches cleans them instead.
            diag::Aviso("envío",
                        "terminal " + std::to_string(idTerminal) +
                            ": cleaning the punches' previous versions: " + diag::TextoExcepcionActual());
        }
    }
    if (escapado) std::rethrow_exception(escapado);
}

} // namespace vts
