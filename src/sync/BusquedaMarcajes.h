#pragma once
// The punch search of one terminal: the filter, the search with its count, and the resend of the
// punches found. Shared by the search dialog and the CLI.
#include "FechaHora.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vts {

class TdmPrincipal;
class Interaccion;

enum class TEstadoEnvio { Todos, Pendiente, EnviadoOK, Error };

struct TFiltroMarcajes {
    int32_t idTerminal = 0;
    std::string codUsuario;        // exact match, untrimmed
    std::optional<TFechaHora> desde; // days; the time of day is ignored
    std::optional<TFechaHora> hasta; // the whole day is included
    std::string tipoIncidencia;    // exact match
    TEstadoEnvio estado = TEstadoEnvio::Pendiente; // as the dialog opens
    std::string descripcion;       // contained in the service's message; "%" and "_" are wildcards
};

// " where ID_TERMINAL = ..." with every typed text quoted.
std::string ConstruirFiltro(const TFiltroMarcajes& filtro);

// Opens qMarcajes on the filter (rows in the engine's order) and returns the number of matches.
int32_t EjecutarBusqueda(TdmPrincipal& dm, const TFiltroMarcajes& filtro);

// The resend button is offered after a search with the "Error" state that found punches.
bool MostrarReintentoEnvio(const TFiltroMarcajes& filtro, int32_t encontrados);

// Asks, then makes every punch matching the filter pending again and synchronises the terminal
// through `sincronizarTerminal`, searching before and after. Failures after the question are
// dropped, as the dialog does. Returns the count of the final search, or nullopt when the operator
// said No or a failure was dropped.
std::optional<int32_t> ReintentarEnvio(TdmPrincipal& dm, Interaccion& ui, const TFiltroMarcajes& filtro,
                                       const std::function<void()>& sincronizarTerminal);

inline constexpr const char* kPreguntaReintento =
    "¿Quieres reintentar el envío de todos estos marcajes con error de este terminal?";

} // namespace vts
