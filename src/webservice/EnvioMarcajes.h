#pragma once
// The punch upload: one batch of a terminal's punches to savePunches, and the service's verdict on
// each punch written back into its MARCAJES row.
#include "Arranque.h"
#include "DModPrincipal.h"
#include "Reloj.h"
#include "Transporte.h"

#include <string>

namespace vts {

// Error texts stored on the terminal row by the send phase.
inline constexpr const char* kErrorConexionVelTiempo = "Error connecting VelTiempo";
inline constexpr const char* kErrorGuardadoVelTiempo = "Error saving data received from VelTiempo";
// A refusal of the whole batch that gives no reason: it must never read as a delivered batch.
inline constexpr const char* kErrorRechazoSinMensaje =
    "VelTiempo refused the punches without giving a reason";

// Posts `lote` (the punch elements of up to 100 punches of the terminal `codTerminal`) and stores,
// for every punch the answer lists, the send time (the clock's now, whole seconds) and the
// service's message cut to the column. Returns "" when the answer was processed, else the error
// text. The updates of one answer commit together, after the answer came; those made before a
// failure stand.
std::string EnviarMarcajes(TdmPrincipal& dm, const Reloj& reloj, const TValoresProceso& valores,
                           const ws::OpcionesTransporte& transporte, const std::string& codTerminal,
                           const std::string& lote);

} // namespace vts
