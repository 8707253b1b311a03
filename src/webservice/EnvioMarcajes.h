#pragma once
// The punch upload: one batch of a terminal's punches to savePunches, and the service's verdict on
// each punch of the batch written back into its MARCAJES row. The exchange and the store's writes
// are separate steps, so that the send phase can have the next batch's exchange under way while
// the previous answer is being stored.
#include "Arranque.h"
#include "DModPrincipal.h"
#include "Reloj.h"
#include "Resultado.h"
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

// What the upload of one batch did: the batch's outcome (a failure carries the text stored on the
// terminal row) and the punches of the batch whose verdict (and send time) was stored. A struct,
// not a TResultado, because both hold at once: verdicts read before an unreadable part of an answer
// are stored, and the batch still fails.
struct [[nodiscard]] TResultadoEnvio {
    TResultado<void> resultado;
    int cubiertos = 0;
};

// What one savePunches exchange brought back: the verdicts on the batch's punches that the answer
// lists (each punch once, its first verdict, in the answer's order) and the outcome the batch ends
// with (a success: the answer was read whole and covered at least one punch). Verdicts read before
// an unreadable one are kept and still stored, beside the failure.
struct TVeredictoMarcaje {
    int64_t id = 0;
    std::string mensaje; // the service's message, cut to the column
};
struct TRespuestaMarcajes {
    TResultado<void> resultado;
    std::vector<TVeredictoMarcaje> veredictos;
};

// Posts `lote` (the punch elements of the punches `idsLote` of the terminal `codTerminal`) and reads
// the answer. Touches no store and no shared state: it may run on any thread. Ids the answer names
// outside the batch are left out and reported to the diagnostics.
TRespuestaMarcajes IntercambiarMarcajes(const TValoresProceso& valores,
                                        const ws::TOpcionesTransporte& transporte,
                                        const std::string& codTerminal, const std::string& lote,
                                        const std::vector<int64_t>& idsLote);

// Stores the verdicts of an exchange: each punch's send time (the clock's now, whole seconds) and
// message, all in one commit (retaining when the caller keeps its reading of the pending punches
// open across it). The result is the exchange's error, or kErrorGuardadoVelTiempo when the store
// refused (then no verdict of the batch is stored), and the verdicts stored.
TResultadoEnvio GuardarRespuestaMarcajes(TdmPrincipal& dm, const TReloj& reloj,
                                         const TRespuestaMarcajes& respuesta, EConfirmacion confirmacion);

// Both steps on the calling thread. Posts `lote` (the punch elements of the punches `idsLote` of the terminal
// `codTerminal`) and stores, for every punch of the batch that the answer lists, the send time (the clock's
// now, whole seconds) and the service's message cut to the column. Ids the answer names outside the batch
// touch nothing and are reported to the diagnostics. The updates of one answer commit together,
// after the answer came; those made before a failure stand. Nothing is sent while the stored
// company control code cannot be opened: the error is that reason, cut to the row's column.
TResultadoEnvio EnviarMarcajes(TdmPrincipal& dm, const TReloj& reloj, const TValoresProceso& valores,
                               const ws::TOpcionesTransporte& transporte, const std::string& codTerminal,
                               const std::string& lote, const std::vector<int64_t>& idsLote,
                               EConfirmacion confirmacion);

// The text stored on the terminal row when the company control code cannot be opened: the key file
// and what to do, within the row's column.
[[nodiscard]] std::string TextoFilaCompanyCtrlIlegible(const std::filesystem::path& ficheroClave);

} // namespace vts
