#include "OperacionesPorDefecto.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "EnvioMarcajes.h"
#include "FaseDescarga.h"
#include "ProteccionSecretos.h"

#include <memory>

namespace vts {

ws::TOpcionesTransporte OpcionesTransporteDe(const TAjustesImplementador& ajustes) {
    ws::TOpcionesTransporte o;
    o.ficheroCAExtra = ajustes.ficheroCAExtra;
    o.conectarA = ajustes.conectarA;
    o.segundosConexion = ajustes.segundosConexionHTTP;
    o.segundosSinProgreso = ajustes.segundosSinProgresoHTTP;
    o.segundosTotales = ajustes.segundosTotalesHTTP;
    o.bytesMaximosRespuesta = ajustes.bytesMaximosRespuestaHTTP;
    o.lotesEnVuelo = ajustes.lotesEnVueloHTTP;
    return o;
}

TIntercambiarLote IntercambioServicio(TContextoSincronizacion& ctx, const std::string& codTerminal) {
    // Nothing goes while the company control code cannot be opened: each batch fails at once.
    if (!ctx.valores.ErrorCompanyCtrl.empty()) {
        const std::string motivo = ctx.valores.ErrorCompanyCtrl;
        const std::string fila = TextoFilaCompanyCtrlIlegible(ctx.dm.Protector().FicheroClave());
        return [motivo, fila](const std::string&, const std::vector<int64_t>&, const std::function<bool()>&) {
            diag::Error("savePunches", motivo);
            return TRespuestaLote{false, [fila] { return TResultadoLote(Fallo(fila)); }};
        };
    }
    // The exchanges run on threads of their own: they get copies of what they read, and the stop
    // request reaches them through the phase (`detener`), never by calling the run's own predicate.
    ws::TOpcionesTransporte transporte = ctx.transporte;
    transporte.detener = nullptr;
    return [&ctx, valores = ctx.valores, transporte, codTerminal](const std::string& lote,
                                                                  const std::vector<int64_t>& ids,
                                                                  const std::function<bool()>& detener) {
        ws::TOpcionesTransporte t = transporte;
        t.detener = detener;
        auto respuesta = std::make_shared<const TRespuestaMarcajes>(
            IntercambiarMarcajes(valores, t, codTerminal, lote, ids));
        // Stored on the phase's thread, with the run's store and clock, while the phase's reading
        // of the pending punches stays open.
        return TRespuestaLote{respuesta->resultado.Correcto(), [&ctx, respuesta] {
                                  const TResultadoEnvio r = GuardarRespuestaMarcajes(
                                      ctx.dm, ctx.reloj, *respuesta, EConfirmacion::ConservandoConsultas);
                                  return TResultadoLote(r.resultado, r.cubiertos);
                              }};
    };
}

TOperacionesSincronizacion OperacionesPorDefecto(TAvisoNuevaVersion& aviso) {
    TOperacionesSincronizacion op;
    op.descargar = [](TContextoSincronizacion& ctx) { EjecutarFaseDescarga(ctx); };
    op.intercambioLotes = IntercambioServicio;
    op.enviarLote = [](TContextoSincronizacion& ctx, const std::string& codTerminal, const std::string& lote,
                       const std::vector<int64_t>& ids) {
        // A stop request also ends an exchange in progress, within about a second.
        ws::TOpcionesTransporte transporte = ctx.transporte;
        if (!transporte.detener) transporte.detener = ctx.parada;
        // The phase's reading of the pending punches stays open across the answer's commit.
        const TResultadoEnvio r = EnviarMarcajes(ctx.dm, ctx.reloj, ctx.valores, transporte, codTerminal,
                                                 lote, ids, EConfirmacion::ConservandoConsultas);
        return TResultadoLote(r.resultado, r.cubiertos);
    };
    // The run calls it after its clean-up, when no run is in progress any more.
    op.comprobarVersion = [&aviso](TContextoSincronizacion& ctx) {
        ComprobarNuevaVersion(ctx.dm, ctx.reloj, ctx.valores, ctx.transporte, false, aviso);
    };
    return op;
}

} // namespace vts
