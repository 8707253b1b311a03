#pragma once
// Synchronisation runs: every active terminal or the current one, each through the download phase
// and then the send phase, with the run state shown while it lasts and the timer that starts runs
// by itself every configured period.
#include "BusquedaMarcajes.h"
#include "ContextoSincronizacion.h"
#include "DescargaCompleta.h"
#include "EstadoTerminales.h"
#include "FaseEnvio.h"
#include "Temporizable.h"
#include "TemporizadorSincronizacion.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vts {

class TBloqueoEjecuciones;

// The window (or the CLI) that shows a run: bars (through TVistaSincronizacion), the banner, and
// the eight commands that are disabled while a run goes on.
class TVistaPrincipal : public TVistaSincronizacion {
  public:
    virtual void EstadoSincronizacion(bool /*sincronizando*/) {}
};

// The operations a run is made of; the defaults are the real ones (see OperacionesPorDefecto).
struct TOperacionesSincronizacion {
    std::function<void(TContextoSincronizacion&)> descargar; // download phase
    std::function<TResultadoLote(TContextoSincronizacion&, const std::string& codTerminal,
                                 const std::string& lote, const std::vector<int64_t>& ids)>
        enviarLote; // one upload batch, whole, on the run's thread
    // When set, the upload goes by the overlapped phase with these exchanges instead of enviarLote:
    // up to the transport options' lotesEnVuelo batches in flight.
    std::function<TIntercambiarLote(TContextoSincronizacion&, const std::string& codTerminal)>
        intercambioLotes;
    std::function<void(TContextoSincronizacion&)> comprobarVersion; // after every run
};

class TSincronizador : public TTemporizable {
  public:
    // The bars are the run's own and report to `vista`.
    TSincronizador(TRecursosSincronizacion recursos, TOperacionesSincronizacion operaciones,
                   TVistaPrincipal* vista = nullptr);
    TSincronizador(const TSincronizador&) = delete;
    TSincronizador& operator=(const TSincronizador&) = delete;

    bool Sincronizando() const { return sincronizando_; }
    // Each terminal's outcome in the last run, in the order they were synchronised (also written
    // to the log, one line each).
    const std::vector<TResumenTerminal>& UltimaEjecucion() const { return ultimaEjecucion_; }
    const TBarrasProgreso& Barras() const { return barras_; }
    TContextoSincronizacion& Contexto() { return ctx_; }

    // Every entry below that writes punches or terminal state holds the store's run lock while it
    // works (see BloqueoEjecuciones.h; a caller that holds it already keeps it). False (or empty)
    // when the lock kept it from starting: ErrorBloqueo() then tells whether another process's run
    // holds it (empty) or why it could not be taken at all (an operator text).

    // One run over every active terminal (`todos`) or the current one; never lets a failure out
    // (it is reported on the diagnostics channel). A stop request ends it before the next terminal.
    bool Sincronizar(bool todos);
    // The resend of refused punches: those matching `filtro` become pending again and the current
    // terminal (the filter's) runs once, all under the lock.
    bool Reenviar(const TFiltroMarcajes& filtro);
    // The full download of the current terminal; the attempt's time is stored before the lock goes.
    // Failures escape, as from DescargarTodosMarcajes.
    std::optional<TResultadoDescargaCompleta> DescargarTodo(TObservadorDescargaCompleta& observador);
    const std::string& ErrorBloqueo() const { return errorBloqueo_; }
    void MostrarEstadoSincronizacion();

    // The commands: "Sincronizar", the single-terminal button (its two messages), the timer's tick.
    void bSincronizarClick();
    void bSincronizarTerminalClick();
    // Tells the operator why the last run did not start: another process's run, or the lock's own
    // failure.
    void AvisarNoIniciada();

    // The timer: interval from the period, paused by dialogs and restarted afresh afterwards.
    TTemporizadorSincronizacion& Temporizador() { return temporizador_; }
    void PausarTemporizador() { temporizador_.Habilitar(false); }
    void ReanudarTemporizador() { temporizador_.Habilitar(!sincronizando_); }
    void Detener() override { PausarTemporizador(); }
    void Reanudar() override { ReanudarTemporizador(); }

  private:
    // Takes the lock for a run; false (with ErrorBloqueo() set when it could not be taken at all)
    // when the run must not start.
    bool TomarBloqueo(TBloqueoEjecuciones& bloqueo);
    bool Sincronizar(bool todos, const std::function<void()>& alEmpezar);
    // The download and send phases on the current terminal; failures that escape the download
    // phase escape here too. Only under the lock.
    void SincronizarTerminalActual();
    void RecorrerTerminales(bool todos);
    void CicloConResumen();
    void AnotarResumen(const TTablaCursor& tb, TFechaHora inicio, const std::string& escapado);
    TVistaPrincipal* vista_;
    TBarrasProgreso barras_;
    TContextoSincronizacion ctx_;
    TOperacionesSincronizacion op_;
    bool sincronizando_ = false;
    std::string errorBloqueo_;
    std::vector<TResumenTerminal> ultimaEjecucion_;
    TTemporizadorSincronizacion temporizador_;
};

} // namespace vts
