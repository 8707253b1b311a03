#pragma once
// The download phase of one terminal's synchronisation: the records the terminal holds as new
// become pending punches, the terminal's new-record marks are reset, and the outcome (time of the
// attempt, record count or error) is written into the terminal row.
#include "ConexionTerminal.h"
#include "ContextoSincronizacion.h"

#include <functional>

namespace vts {

// Works on the current row of ctx.dm.tbTerminales as it is when the phase starts, however the
// cursor moves meanwhile: punches carry that row's ID and the outcome goes into that row, after
// which the cursor is put back on the row it was on. Failures of the terminal end up in the row.
// A failing commit of the stored punches is recorded on the row (kErrorGuardarDescarga) and resets
// no mark. A failing duplicate count or a failing edit or post of the row escapes as TErrorBD, after
// the disconnect and without resetting the marks; the outcome, the download time included, is then
// not written.
// `cancelada` and the run's stop request, checked before every poll and record (on a server's store
// before every block of up to kMarcajesPorBloque records stored together), stop the download early: what was
// stored stays, no new-record mark is cleared, and the row records "Descarga cancelada".
void EjecutarFaseDescarga(TContextoSincronizacion& ctx, TBibliotecaAnviz& biblioteca = BibliotecaAnviz(),
                          const std::function<bool()>& cancelada = {});

inline constexpr const char* kDescargaCancelada = "Descarga cancelada";
// Followed by ": " and the engine's text when the commit of the downloaded punches fails.
inline constexpr const char* kErrorGuardarDescarga = "Error al guardar los marcajes descargados";

} // namespace vts
