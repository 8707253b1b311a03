#pragma once
// The polling loop of a record download, shared by the download phase and the full download, and
// the full download of every record a terminal holds (the logic behind its dialog and the CLI).
#include "ConexionTerminal.h"

#include <cstdint>
#include <string>

namespace vts {

class TInteraccion;
class TReloj;
class TdmPrincipal;
class TTransaccion;
class TGuardaRegistrosReloj;
class TTablaCursor;

// What a download tells its window while it runs, and asks it.
class TObservadorDescarga {
  public:
    virtual ~TObservadorDescarga() = default;
    // Checked before taking every chunk and before every record; a chunk being read ahead when the
    // download is cancelled is waited for and dropped unstored.
    virtual bool Cancelada() { return false; }
    // The total record count of the download, when the library gives one above 0.
    virtual void Maximo(int32_t /*total*/) {}
    // Records handled so far (stored, already stored or dropped alike).
    virtual void Posicion(int32_t /*procesados*/) {}
};

enum class EFinRecepcion { Completa, Cancelada };

struct TRecepcion {
    EFinRecepcion fin = EFinRecepcion::Completa;
    int32_t fallidos = 0;    // records whose insert failed: the terminal's marks must stay
    std::string primerFallo; // the engine's text for the first of them
    // Records delivered past the count announced at the start that were already in the store.
    int32_t guardadosTrasAnunciados = 0;
};

// Polls a started download until the last chunk, the third empty answer of the whole download (not
// only in a row) or a cancellation, and stores every record delivered inside `transaccion`. With
// `registrosPorConfirmacion` > 0 the stored records are committed every that many records (after a
// whole chunk); with 0 nothing is committed here and the caller confirms the transaction. A failing
// duplicate count escapes, with the chunk in hand released.
// Where the library allows polls from another thread (TBibliotecaAnviz::SondeoDesdeOtroHilo), the
// next chunk is asked for while the current one is stored, one chunk ahead at most, and never
// after the last chunk; a chunk read ahead and not taken (a cancellation, an error) is released
// unstored before this returns. The store and the observer stay on the calling thread.
[[nodiscard]] TRecepcion RecibirRegistros(TTransaccion& transaccion, int32_t registrosPorConfirmacion,
                                          TBibliotecaAnviz& biblioteca, int32_t handle,
                                          TGuardaRegistrosReloj& guarda, TObservadorDescarga& observador,
                                          int32_t& procesados, int32_t& anadidos);

// How the terminal delivered a download whose polls are over. `error`: the row's text for a download
// cut short or in an unsupported record format (empty otherwise); `aviso`: the log's text for an
// anomalous download, whose marks the driver leaves untouched.
struct TRevisionDescarga {
    std::string error;
    std::string aviso;
};
[[nodiscard]] TRevisionDescarga RevisarDescarga(TBibliotecaAnviz& biblioteca, int32_t handle);
// The row's text when `fallidos` records could not be stored.
std::string TextoRegistrosNoGuardados(const TRecepcion& recepcion);

// How often the full download commits: each commit waits for the disk, and one per chunk of 25 would
// cost more than the records themselves.
inline constexpr int32_t kRegistrosPorConfirmacionCompleta = 1000;

// The full download's window.
class TObservadorDescargaCompleta : public TObservadorDescarga {
  public:
    // The terminal is connected: the dialog clears its cancel flag here.
    virtual void Conectado() {}
};

enum class EFinDescargaCompleta {
    Completada,    // every record polled, or a terminal type other than ANVIZ (closing panel)
    ErrorConexion, // recorded on the terminal row (-1 and the message); the progress panel stays
    InicioFallido, // the library refused to start; nothing recorded, the progress panel stays
    Cancelada,     // the dialog closes
};

struct TResultadoDescargaCompleta {
    EFinDescargaCompleta fin = EFinDescargaCompleta::Completada;
    std::string error; // the connection failure's text
    // A completed download that was cut short, unreadable or had records that could not be stored
    // (error), or that the terminal delivered anomalously (aviso). Not written to the row.
    TRevisionDescarga revision;
    std::string causa; // the library's description of a failed connection
    int32_t procesados = 0;
    int32_t anadidos = 0;
};

// The checks before the dialog opens: a selected terminal, and an active one. Shows the message
// of the first that fails.
bool ComprobarDescargaCompleta(const TTablaCursor& tbTerminales, TInteraccion& ui);

// Downloads every record the current terminal holds and stores those not stored yet; the new-record
// marks are left as they are. For an ANVIZ terminal the time of the attempt is written into the
// row's download columns at once (by the row's ID, nothing else of the row), and so is a connection
// failure; the cursor shows them once the terminal table is refreshed. A failing duplicate count
// escapes after the disconnect. A terminal that ends before the count it announced is reported in
// revision.error ("Descarga incompleta…"); records it gives past the count are stored too.
[[nodiscard]] TResultadoDescargaCompleta
DescargarTodosMarcajes(TdmPrincipal& dm, const TReloj& reloj, TObservadorDescargaCompleta& observador,
                       TBibliotecaAnviz& biblioteca = BibliotecaAnviz());

} // namespace vts
