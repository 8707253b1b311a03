#pragma once
// The writes a synchronisation run makes on a terminal row: each phase writes its own status
// columns by the row's ID and nothing else, so the configuration an operator changes meanwhile
// (the terminal dialog, `terminal set`, another program) is never put back to what it was.
#include "FechaHora.h"
#include "Valor.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vts {

class TdmPrincipal;
class TTablaCursor;

// The row could not be written because another program kept changing it (after one retry). The
// text is the operator's; the engine's own is in Causa().
class TErrorConflictoTerminal : public std::runtime_error {
  public:
    TErrorConflictoTerminal(int32_t id, std::string causa);
    int32_t Id() const { return id_; }
    const std::string& Causa() const { return causa_; }

  private:
    int32_t id_;
    std::string causa_;
};

// The operator's words for a row that another program was changing while a run wrote its outcome.
inline constexpr const char* kConflictoFilaTerminal =
    "Otro programa estaba modificando el terminal; el resultado no se pudo guardar";

// The download phase's outcome: the time of the attempt (kept as it was when absent), the record
// count (-1 after an error) and the error text (null when empty). Throws TErrorConflictoTerminal
// when the row stays locked by another writer, TErrorBD on other failures of the store; a row that
// no longer exists is left alone.
void GuardarEstadoDescarga(TdmPrincipal& dm, int32_t id, const std::optional<TFechaHora>& inicio,
                           int32_t marcajes, const std::string& error);
// The full download's attempt time alone.
void GuardarFechaDescarga(TdmPrincipal& dm, int32_t id, const TFechaHora& inicio);
// The send phase's outcome: time, punches sent and the error text ("" when none).
void GuardarEstadoEnvio(TdmPrincipal& dm, int32_t id, const TFechaHora& fecha, int32_t enviados,
                        const std::string& error);

// --- What the rows say of the last runs ---

// A terminal row's identity and the outcome of its last download and upload, as the runs stored
// them.
struct TFilaEstadoTerminal {
    int32_t id = 0;
    std::string codigo, descripcion;
    bool activo = false;
    std::optional<TFechaHora> ultimaDescarga;
    int32_t marcajesUltimaDescarga = 0; // -1 when the download failed
    std::string errorUltimaDescarga;
    std::optional<TFechaHora> ultimoEnvio;
    int32_t marcajesUltimoEnvio = 0;
    std::string errorUltimoEnvio;
};
// The cursor's current row.
[[nodiscard]] TFilaEstadoTerminal LeerEstadoFila(const TTablaCursor& tbTerminales);
// Every row of the table, by ID, read on a query of its own. Throws TErrorBD.
[[nodiscard]] std::vector<TFilaEstadoTerminal> LeerEstadoTerminales(TdmPrincipal& dm);

// --- A terminal's configuration (the cursor's current row or its pending edit) ---

// How a terminal is reached and whether runs visit it, with the row's identity.
struct TConfiguracionTerminal {
    int32_t id = 0;
    std::string codigo, descripcion;
    bool activo = false;
    std::string tipoTerminal;      // a code of the terminal types
    std::string idTerminal;        // the terminal's number, as text
    std::string tipoConexion;      // "IP", "COM" or "USB"
    std::string direccionConexion; // IP[:PORT], a COM port or a device path
};
// The values of a terminal an operator edits (the dialog, `terminal set`).
enum class EDatoTerminal { TipoTerminal, IdTerminal, TipoConexion, DireccionConexion };

// The ID of the cursor's current row; none when the cursor has no row.
[[nodiscard]] std::optional<int32_t> IdTerminalActual(const TTablaCursor& tbTerminales);
// The cursor's current row, or its pending edit (all empty when there is no row).
[[nodiscard]] TConfiguracionTerminal LeerConfiguracionFila(const TTablaCursor& tbTerminales);
// Write into the pending edit begun with Editar(), stored only by GuardarTerminal's Post(): an empty
// text clears the value; a text is cut to its column's width.
void AsignarDatoTerminal(TTablaCursor& tbTerminales, EDatoTerminal dato, const std::string& valor);
void AsignarActivoTerminal(TTablaCursor& tbTerminales, bool activo);
// The most characters the row stores of `dato` (0: no limit known).
[[nodiscard]] std::size_t AnchoDatoTerminal(const TTablaCursor& tbTerminales, EDatoTerminal dato);

// The same values as the store names and holds them (null when unset), in the table's order: for a
// listing whose fields are the store's own (`terminal show --json`).
struct TValorNombrado {
    const char* nombre;
    TValor valor;
};
[[nodiscard]] std::vector<TValorNombrado> ValoresConfiguracionFila(const TTablaCursor& tbTerminales);

// The operator's text for the first value an active terminal lacks, in the order the terminal dialog
// checks them (type, the terminal's number, connection type, its address for "IP" and "COM");
// nullptr when none is missing. It tests emptiness only, not the form of the values.
[[nodiscard]] const char* PrimerDatoQueFaltaTerminal(const TConfiguracionTerminal& terminal);
[[nodiscard]] const char* PrimerDatoQueFaltaTerminal(const TTablaCursor& tbTerminales);
// Whether the row has what it needs to be activated: nothing missing and a connection type the
// terminals have ("IP", "COM" or "USB", case included).
[[nodiscard]] bool TerminalConfigurado(const TTablaCursor& tbTerminales);

// --- Terminal types ---

struct TTipoTerminal {
    std::string codigo; // what a terminal row stores
    std::string nombre; // what the operator reads
};
// Every type, in code order. Throws TErrorBD.
[[nodiscard]] std::vector<TTipoTerminal> LeerTiposTerminal(TdmPrincipal& dm);

// --- Terminal rows as a whole ---

// A terminal the service lists for the company.
struct TTerminalServicio {
    std::string codigo;
    std::string nombre;
};
struct TAltasTerminales {
    int nuevos = 0;
    int existentes = 0;
    int32_t ultimoId = 0; // the row added last; 0 when none was
};
// Adds, in one unit of work, a row of type `tipoTerminal`, inactive and without connection data, for
// every terminal whose code (cut to its column, as it is stored) no row holds yet. Throws TErrorBD
// with nothing added when a write fails.
[[nodiscard]] TAltasTerminales AnadirTerminalesServicio(TdmPrincipal& dm,
                                                        const std::vector<TTerminalServicio>& lista,
                                                        const std::string& tipoTerminal);
// Every setting stored for one terminal has a key that begins with this.
[[nodiscard]] std::string PrefijoAjustesTerminal(int32_t id);
// Deletes the terminal's row and the settings stored for it (its communication password, clock
// drift, last contact), in one unit of work; its punches stay. Throws TErrorBD with nothing deleted
// when a write fails.
void BorrarTerminal(TdmPrincipal& dm, int32_t id);

} // namespace vts
