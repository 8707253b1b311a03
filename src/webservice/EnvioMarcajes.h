#pragma once
// The punch upload: one batch of a terminal's punches to savePunches, and the service's verdict on
// each punch of the batch written back into its MARCAJES row.
#include "Arranque.h"
#include "DModPrincipal.h"
#include "Reloj.h"
#include "Transporte.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vts {

// Error texts stored on the terminal row by the send phase.
inline constexpr const char* kErrorConexionVelTiempo = "Error connecting VelTiempo";
inline constexpr const char* kErrorGuardadoVelTiempo = "Error saving data received from VelTiempo";
// A refusal of the whole batch that gives no reason: it must never read as a delivered batch.
inline constexpr const char* kErrorRechazoSinMensaje =
    "VelTiempo refused the punches without giving a reason";
// An answer that gives a verdict on none of the punches sent: nothing was delivered.
inline constexpr const char* kErrorSinVeredictos = "VelTiempo answered none of the punches sent";

struct [[nodiscard]] TResultadoEnvio {
    std::string error; // "" when the answer was processed
    int cubiertos = 0; // punches of the batch that got a verdict (and a send time)
};

// Posts `lote` (the punch elements of the punches `idsLote` of the terminal `codTerminal`) and
// stores, for every punch of the batch that the answer lists, the send time (the clock's now, whole
// seconds) and the service's message cut to the column. Ids the answer names outside the batch
// touch nothing and are reported to the diagnostics. The updates of one answer commit together,
// after the answer came; those made before a failure stand. Nothing is sent while the stored
// company control code cannot be opened: the error is that reason, cut to the row's column.
TResultadoEnvio EnviarMarcajes(TdmPrincipal& dm, const Reloj& reloj, const TValoresProceso& valores,
                               const ws::OpcionesTransporte& transporte, const std::string& codTerminal,
                               const std::string& lote, const std::vector<int64_t>& idsLote);

// The text stored on the terminal row when the company control code cannot be opened: the key file
// and what to do, within the row's column.
[[nodiscard]] std::string TextoFilaCompanyCtrlIlegible(const std::filesystem::path& ficheroClave);

} // namespace vts
