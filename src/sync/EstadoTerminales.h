#pragma once
// What a run did to each terminal, and the state of every terminal as a monitor sees it: the line
// a run writes to the log per terminal, the exit status of a command, and the status report.
#include "FechaHora.h"
#include "RepositorioTerminales.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vts {

class TdmPrincipal;
class TTablaCursor;

// One terminal's row after its cycle (or after a failure that escaped it).
struct TResumenTerminal {
    int32_t id = 0;
    std::string codigo;
    int32_t descargados = 0; // -1 when the download failed
    std::string errorDescarga;
    int32_t enviados = 0;
    std::string errorEnvio;
    int32_t pendientes = 0;
    bool Fallido() const { return descargados < 0 || !errorDescarga.empty() || !errorEnvio.empty(); }
    // The stored error texts, download first; empty when none.
    std::string Errores() const;
};

// Reads the outcome of the cursor's current row and its pending count.
[[nodiscard]] TResumenTerminal ResumenDeFila(TdmPrincipal& dm, const TTablaCursor& tbTerminales);
// "terminal 3 (T-ENT): descarga 130, envío 130, pendientes 0" with the error texts when there are.
[[nodiscard]] std::string LineaResumen(const TResumenTerminal& r);

// The time of the last download that reached the terminal, kept per terminal in the settings so
// that a failing terminal still tells since when it has been unreachable.
void RegistrarContactoCorrecto(TdmPrincipal& dm, int32_t idTerminal, TFechaHora momento);
[[nodiscard]] std::optional<TFechaHora> UltimoContactoCorrecto(TdmPrincipal& dm, int32_t idTerminal);

// The state of one terminal for a monitoring system: its row's outcomes, and what follows from them.
struct TEstadoTerminal : TFilaEstadoTerminal {
    int32_t pendientes = 0;
    std::optional<TFechaHora> ultimoContacto;
    std::optional<int64_t> segundosDesdeContacto;
    bool correcto = false; // see EstadoTerminales
};

// Every terminal of the table. An active terminal is correct when its last download and upload
// carry no error and, with a period above 0, it was reached within the last three periods.
[[nodiscard]] std::vector<TEstadoTerminal> EstadoTerminales(TdmPrincipal& dm, TFechaHora ahora,
                                                            int32_t periodoMinutos);

} // namespace vts
