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
    return o;
}

TOperacionesSincronizacion OperacionesPorDefecto(TAvisoNuevaVersion& aviso) {
    TOperacionesSincronizacion op;
    op.descargar = [](TContextoSincronizacion& ctx) { EjecutarFaseDescarga(ctx); };
    op.enviarLote = [](TContextoSincronizacion& ctx, const std::string& codTerminal, const std::string& lote) {
        return EnviarMarcajes(ctx.dm, ctx.reloj, ctx.valores, ctx.transporte, codTerminal, lote);
    };
    // The run calls it after its clean-up, when no run is in progress any more.
    op.comprobarVersion = [&aviso](TContextoSincronizacion& ctx) {
        ComprobarNuevaVersion(ctx.dm, ctx.reloj, ctx.valores, ctx.transporte, false, aviso);
    };
    return op;
}

} // namespace vts
