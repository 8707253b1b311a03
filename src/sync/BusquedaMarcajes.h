#pragma once
// The punch search of one terminal: the filter, the search with its count, and the resend of the
// punches found. Shared by the search dialog and the CLI.
#include "Consulta.h"
#include "FechaHora.h"
#include "RepositorioMarcajes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vts {

class TdmPrincipal;
class TInteraccion;

// A search's outcome: the number of matches and a query of its own standing on the first of them,
// so a search run from a window never touches a query that a
// synchronisation in progress is reading.
struct TResultadoBusqueda {
    int32_t encontrados = 0;
    std::unique_ptr<TConsulta> filas;
};

[[nodiscard]] TResultadoBusqueda EjecutarBusqueda(TdmPrincipal& dm, const TFiltroMarcajes& filtro);

// The resend button is offered after a search with the "Error" state that found punches.
[[nodiscard]] bool MostrarReintentoEnvio(const TFiltroMarcajes& filtro, int32_t encontrados);

// Makes every punch matching the filter pending again (a write: only under the run lock).
void MarcarParaReenvio(TdmPrincipal& dm, const TFiltroMarcajes& filtro);

// Asks, then makes every punch matching the filter pending again and synchronises the terminal
// through `sincronizarTerminal`, searching before (handed to `mostrar`, when given) and after. Failures after
// the question show no box, as the dialog does; they are reported on the diagnostics channel. Returns the
// final search, or nullopt when the operator said No or a failure stopped it.
[[nodiscard]] std::optional<TResultadoBusqueda>
ReintentarEnvio(TdmPrincipal& dm, TInteraccion& ui, const TFiltroMarcajes& filtro,
                const std::function<void()>& sincronizarTerminal,
                const std::function<void(TResultadoBusqueda)>& mostrar = {});

} // namespace vts
