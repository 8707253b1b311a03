#pragma once
// The real operations of a run: the terminal download phase, the service upload and the daily
// version check.
#include "AjustesImplementador.h"
#include "ComprobacionVersion.h"
#include "Sincronizador.h"

namespace vts {

// The product's transport: the URL's own host on port 443; only the extra CA and the time-outs
// come from the implementer's settings. There is deliberately no endpoint override here.
ws::TOpcionesTransporte OpcionesTransporteDe(const TAjustesImplementador& ajustes);

// The upload's exchanges for the terminal `codTerminal`, for the overlapped send phase; `ctx` must
// outlive the phase.
TIntercambiarLote IntercambioServicio(TContextoSincronizacion& ctx, const std::string& codTerminal);

// `aviso` receives the version check's notice; it must outlive the operations.
TOperacionesSincronizacion OperacionesPorDefecto(TAvisoNuevaVersion& aviso);

} // namespace vts
