#include "OperacionesPorDefecto.h"

#include "EnvioMarcajes.h"
#include "FaseDescarga.h"

namespace vts {

ws::OpcionesTransporte OpcionesTransporteDe(const TAjustesImplementador& ajustes) {
    ws::OpcionesTransporte o;
    o.ficheroCAExtra = ajustes.ficheroCAExtra;
    o.conectarA = ajustes.conectarA;
    o.segundosConexion = ajustes.segundosConexionHTTP;
    o.segundosSinProgreso = ajustes.segundosSinProgresoHTTP;
    o.segundosTotales = ajustes.segundosTotalesHTTP;
    o.bytesMaximosRespuesta = ajustes.bytesMaximosRespuestaHTTP;
    return o;
}

TOperacionesSincronizacion OperacionesPorDefecto(TAvisoNuevaVersion& aviso) {
    TOperacionesSincronizacion op;
    op.descargar = [](TContextoSincronizacion& ctx) { EjecutarFaseDescarga(ctx); };
    op.enviarLote = [](TContextoSincronizacion& ctx, const std::string& codTerminal, const std::string& lote,
                       const std::vector<int64_t>& ids) {
        // A stop request also ends an exchange in progress, within about a second.
        ws::OpcionesTransporte transporte = ctx.transporte;
        if (!transporte.detener) transporte.detener = ctx.parada;
        const TResultadoEnvio r =
            EnviarMarcajes(ctx.dm, ctx.reloj, ctx.valores, transporte, codTerminal, lote, ids);
        return TResultadoLote(r.error, r.cubiertos);
    };
    // The run calls it after its clean-up, when no run is in progress any more.
    op.comprobarVersion = [&aviso](TContextoSincronizacion& ctx) {
        ComprobarNuevaVersion(ctx.dm, ctx.reloj, ctx.valores, ctx.transporte, false, aviso);
    };
    return op;
}

} // namespace vts
