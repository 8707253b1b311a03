#pragma once
// The desktop program's runs on a worker thread of their own. The window (and its dialogs) ask for
// a run with Iniciar(); the run executes on the worker, which owns its own attachment to the store
// and everything the run touches (the synchroniser, its driver sessions, transport and
// statements). Progress, each terminal's outcome and the end of the run come back as signals on
// the window's thread. One run at a time: while one is in progress EnCurso() is true and Iniciar()
// refuses. A stop request (the exit, a signal) travels as an atomic flag that the run reads at its
// safe points: between terminals, between upload batches, between downloaded records.
#include "Arranque.h"
#include "BusquedaMarcajes.h"
#include "ContextoSincronizacion.h"
#include "DModPrincipal.h"
#include "DescargaCompleta.h"
#include "EstadoTerminales.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vts {
class TReloj;
}

namespace vts {
class TInteraccion;
}

namespace vts::ui {

struct TPeticionEjecucion {
    enum class ETipoPeticion { Todos, Terminal, Reenvio, DescargaCompleta };
    ETipoPeticion tipo = ETipoPeticion::Todos;
    int64_t idTerminal = -1; // every kind but Todos
    TFiltroMarcajes filtro;  // Reenvio
};

enum class EFinEjecucion {
    Hecha,       // the run went through (each terminal's failures are on its row and in the log)
    OtroProceso, // another process's run holds the store: nothing started
    SinBloqueo,  // the run lock could not be taken at all (`texto` says why): nothing started
    Fallida,     // a failure escaped the run (`texto`, for the log; never shown as it is)
};

struct TResultadoEjecucion {
    TPeticionEjecucion::ETipoPeticion tipo = TPeticionEjecucion::ETipoPeticion::Todos;
    EFinEjecucion fin = EFinEjecucion::Hecha;
    std::string texto;
    std::vector<TResumenTerminal> terminales;           // the runs over terminals
    std::optional<TResultadoDescargaCompleta> descarga; // a full download that ran
};

// A run that the lock kept from starting: tells the operator why (another process's run, or a
// lock that could not be taken) and returns true; false for a run that started.
bool AvisarSiNoEmpezo(const TResultadoEjecucion& resultado, TInteraccion& ui);

// What the worker attaches the store with.
struct TConfigEjecuciones {
    TParametrosConexion conexion;
    TProteccionSecretos protector;
    const TReloj& reloj;
};

class TEjecuciones : public QObject {
    Q_OBJECT

  public:
    explicit TEjecuciones(TConfigEjecuciones config, QObject* padre = nullptr);
    // Asks a run in progress to stop, waits for it, closes the worker's attachment and ends the
    // thread (the destructor does it too). No run starts afterwards.
    void Cerrar();
    ~TEjecuciones() override;
    TEjecuciones(const TEjecuciones&) = delete;
    TEjecuciones& operator=(const TEjecuciones&) = delete;

    // Starts a run with these values and transport options; false (nothing started) while another
    // run of this program is in progress or once a stop has been requested.
    bool Iniciar(const TPeticionEjecucion& peticion, const TValoresProceso& valores,
                 const ws::TOpcionesTransporte& transporte);
    bool EnCurso() const { return enCurso_; }
    // The day's check for a later version, on the worker (a run asked for meanwhile follows it);
    // silent, like the check after a run. NuevaVersion tells its outcome.
    void ComprobarVersion(const TValoresProceso& valores, const ws::TOpcionesTransporte& transporte);

    // From any thread. The run in progress ends at its next safe point, and no later run starts.
    void SolicitarParada();
    bool ParadaSolicitada() const { return parada_.load(); }
    // The full download in progress stops before its next record (from any thread).
    void CancelarDescarga() { cancelada_ = true; }

  signals:
    // The one "run in progress" state: true as a run is asked for, false once it has ended.
    void EstadoCambiado(bool enCurso);
    void BarraCambiada(vts::EBarra barra, int posicion, int maximo);
    // A terminal's cycle of a run ended (also each one that failed).
    void TerminalSincronizado(const vts::TResumenTerminal& resumen);
    // The full download's records handled so far and the total it expects.
    void ProgresoDescarga(int procesados, int total);
    // The version check after a run found (or no longer finds) a later version.
    void NuevaVersion(bool visible);
    // After EstadoCambiado(false).
    void Terminada(const vts::ui::TResultadoEjecucion& resultado);

  private:
    class Trabajo;
    void AlTerminar(const TResultadoEjecucion& resultado);
    QThread hilo_;
    Trabajo* trabajo_; // lives on hilo_
    bool enCurso_ = false;
    bool cerrada_ = false;
    std::atomic<bool> parada_{false};
    std::atomic<bool> cancelada_{false};
};

} // namespace vts::ui
