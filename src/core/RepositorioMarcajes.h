#pragma once
// The punch table's use cases: storing a downloaded punch once, the operator's search with its
// count and resend, and reading a range of rows by key. No other library writes SQL on MARCAJES.
#include "Consulta.h"
#include "FechaHora.h"
#include "Sentencia.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vts {

class TdmPrincipal;

// --- Storing downloaded punches ---

// One punch as a terminal delivered it.
struct TValoresMarcaje {
    std::string personId;       // the whole user code in decimal, unsigned
    std::string tipoIncidencia; // the punch type in decimal, signed
    TFechaHora fechaHora;
};

// The most punches AnadirBloque stores with one statement: a download checks for a cancellation
// between blocks.
inline constexpr std::size_t kMarcajesPorBloque = 50;

// A terminal's punches as a download stores them. The statements are prepared once for the whole
// download.
class TAltaMarcajes {
  public:
    TAltaMarcajes(TdmPrincipal& dm, int32_t idTerminal);
    ~TAltaMarcajes();
    TAltaMarcajes(const TAltaMarcajes&) = delete;
    TAltaMarcajes& operator=(const TAltaMarcajes&) = delete;

    // Stores the punch unless it (this terminal, person, time) is stored already, with one
    // statement that looks the key up through the unique key's index and inserts only when it is
    // missing: one engine call, one round trip to a server. True when it added the row. A copy
    // another writer stored since this transaction's look-up is refused by the unique key and
    // counts as stored (false). Throws TErrorBD with the engine's text when the statement fails
    // for any other reason; it then leaves nothing behind.
    [[nodiscard]] bool AnadirSiFalta(const std::string& personId, const std::string& tipoIncidencia,
                                     const TFechaHora& fechaHora);
    // The same for up to kMarcajesPorBloque punches with one statement, one engine call (one round
    // trip to a server) for all of them. The answer says, in order, whether each was added: a punch
    // repeated within the block is found stored the second time. When the engine refuses one for
    // any reason but the unique key, the statement throws TErrorBD and leaves nothing of the block
    // behind, so the caller can store its punches one at a time to learn which one and why.
    [[nodiscard]] std::vector<bool> AnadirBloque(std::span<const TValoresMarcaje> marcajes);
    // Whether a block pays to go in one statement: through a server every statement is a round
    // trip; the embedded engine runs a punch's own statement (AnadirSiFalta) faster than the
    // block's statement runs its share.
    [[nodiscard]] bool BloqueEnUnaSentencia() const { return enServidor_; }
    // Whether the punch (this terminal, person, time) is stored already; the punch type is no part
    // of the key. Throws TErrorBD.
    [[nodiscard]] bool Existe(const std::string& personId, const TFechaHora& fechaHora);
    // Adds one pending row. Throws TErrorBD with the engine's text when it is refused.
    void Anadir(const std::string& personId, const std::string& tipoIncidencia, const TFechaHora& fechaHora);
    // Whether the engine's text says the store's unique key refused a second copy of a punch.
    [[nodiscard]] static bool EsCopiaRechazada(const std::string& textoError);

  private:
    struct TAltaUnica;
    struct TBloque;
    TdmPrincipal& dm_;
    int32_t idTerminal_;
    bool enServidor_;
    TSentencia contar_;
    TSentencia anadir_;
    std::unique_ptr<TAltaUnica> altaUnica_; // prepared at its first use, afresh after a failure
    std::map<std::size_t, std::unique_ptr<TBloque>> bloques_; // likewise, by the number of punches
};

// --- The search ---

enum class EEstadoEnvio { Todos, Pendiente, EnviadoOK, Error };

struct TFiltroMarcajes {
    int32_t idTerminal = 0;
    std::string codUsuario;                        // exact match, untrimmed
    std::optional<TFechaHora> desde;               // days; the time of day is ignored
    std::optional<TFechaHora> hasta;               // the whole day is included
    std::string tipoIncidencia;                    // exact match
    EEstadoEnvio estado = EEstadoEnvio::Pendiente; // as the dialog opens
    std::string descripcion; // contained in the service's message; "%" and "_" are wildcards
};

// " where ID_TERMINAL = ..." with every typed text quoted.
[[nodiscard]] std::string ConstruirFiltro(const TFiltroMarcajes& filtro);

// The search's rows, by person and time: the engine walks the index on (ID_TERMINAL, PERSON_ID,
// FECHA_HORA) and hands over the first rows without reading the rest, so a terminal's first screen
// costs the same with a hundred punches or millions. The "Error" state reads its few rows through
// their own index and sorts them.
[[nodiscard]] std::string SQLBusqueda(const TFiltroMarcajes& filtro);
// How many rows that search finds (without the order, which only slows a count).
[[nodiscard]] std::string SQLCuentaBusqueda(const TFiltroMarcajes& filtro);

// The number of punches matching the filter.
[[nodiscard]] int32_t ContarMarcajes(TdmPrincipal& dm, const TFiltroMarcajes& filtro);
// A query of its own, open on the first punch matching the filter (columns: ID, ID_TERMINAL,
// PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, MENSAJE_ERROR_ENVIO, TIPO_INCIDENCIA).
[[nodiscard]] std::unique_ptr<TConsulta> AbrirMarcajes(TdmPrincipal& dm, const TFiltroMarcajes& filtro);
// Makes every punch matching the filter pending again, in one statement.
void MarcarPendientes(TdmPrincipal& dm, const TFiltroMarcajes& filtro);

// --- Reading by key ---

// Reads every punch whose key lies in [desde, hasta] (and so makes the engine visit them).
void LeerMarcajesEntre(TdmPrincipal& dm, int64_t desde, int64_t hasta);

} // namespace vts
