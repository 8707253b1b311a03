#pragma once
// The main window: terminal grid, run progress, commands, and the icon in the notification area.
// Closing it hides it; only the confirmed exit command ends the program.
#include "ContextoSincronizacion.h"
#include "Ejecuciones.h"
#include "EntornoUI.h"
#include "FallosOperador.h"
#include "Temporizable.h"
#include "TemporizadorSincronizacion.h"

#include <QWidget>

#include <exception>
#include <memory>

class QMenu;
class QAction;
class QSystemTrayIcon;

namespace Ui {
class TfrMain;
}

namespace vts {
class TModeloTerminales;
}

namespace vts::ui {

// Runs go to the run object (Ejecuciones.h), which executes them on its worker thread; the window
// shows their progress from its signals and never waits for them.
class TAvisosBandeja;

class TfrMain : public QWidget, public TTemporizable {
    Q_OBJECT

  public:
    explicit TfrMain(TEntornoUI& entorno, QWidget* padre = nullptr);
    ~TfrMain() override;

    // The rest of the start-up once the store is open: the version check and the timer.
    void FormCreate();
    // Reads the period from the settings and sets the timer's interval (countdown afresh).
    void LeerPeriodoActualizacion();

    bool Sincronizando() const { return ejecuciones_->EnCurso(); }
    bool CerrarAplicacion() const { return cerrarAplicacion_; }
    TEjecuciones& Ejecuciones() { return *ejecuciones_; }
    TTemporizadorSincronizacion& Temporizador() { return temporizador_; }
    // Each terminal's outcome in the last run, as the run reported them.
    const std::vector<TResumenTerminal>& UltimaEjecucion() const { return ultimaEjecucion_; }
    // Asks the run in progress to stop and closes the window for good once it has (at once when
    // none is in progress): the confirmed exit and the termination signals.
    void Terminar();
    // After the event loop: the run object's worker ends and its attachment closes.
    void CerrarEjecuciones() { ejecuciones_->Cerrar(); }
    TModeloTerminales& Modelo() { return *modelo_; }
    QSystemTrayIcon& Bandeja() { return *bandeja_; }
    TAvisosBandeja& AvisosBandeja() { return *avisos_; }
    QAction& Mostrar1() { return *mostrar1_; }
    QAction& Cerrar1() { return *cerrar1_; }
    bool HayBandeja() const { return hayBandeja_; }

    // The run's progress and state, from its signals.
    void BarraCambiada(EBarra barra, int posicion, int maximo);
    void EstadoEjecucion(bool enCurso);

    // Temporizable: dialogs pause the timer; it runs while no dialog holds it and no run goes on.
    void Detener() override;
    void Reanudar() override;

    // Re-reads the terminal table and the grid; the selection follows the cursor's row.
    void RefrescarTerminales();
    // Another program's run has changed the store: the grid and the notification-area icon show
    // it, and a new failure is announced once, as after a run of the window's own.
    void CambiosDeOtroPrograma();

  public slots:
    void bSincronizarClick();
    void bConfiguracionClick();
    void bOcultarClick();
    void bbSalirClick();
    void Mostrar1Click();
    void Cerrar1Click() { bbSalirClick(); }
    void bModificarTerminalClick();
    void bSincronizarTerminalClick();
    void bBuscarMarcajesClick();
    void bDescargarTodosMarcajesClick();
    void bBorrarTerminalClick();
    void bImportarTerminalesClick();
    void bAyudaClick();
    void lbNuevaVersionClick();
    void dbgTerminalesDblClick();

  signals:
    // The confirmed exit: the window has closed for good.
    void AplicacionTerminada();

  protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    void PrepararControles();
    // Frame, font, colours and the fixed size.
    void PrepararVentana();
    void ConectarBotones();
    void PrepararBandeja();
    void FormShow();
    void Ocultar();
    void Mostrar();
    // The grid's selected row becomes the cursor's current row (not during a run: the run walks it).
    void SeleccionCambiada();
    void SeleccionarFilaCursor();
    bool HayTerminalActual() const;
    // Asks the run object for a run of the window's own (all terminals, the current one); the
    // operator hears why it did not start unless the timer started it.
    void IniciarEjecucion(TPeticionEjecucion::ETipoPeticion tipo, bool porOperador);
    void EjecucionTerminada(const TResultadoEjecucion& resultado);
    void ActualizarTemporizador();
    // The notification-area icon's state from every terminal's stored state (Bandeja.h).
    void ActualizarBandeja(bool ejecucionFallida, bool notificar);
    // Pauses the timer, opens a command's dialog, refreshes the grid and restarts the timer, also
    // when the dialog fails.
    void AbrirConPausa(TMostrarDialogo mostrar);
    // Runs a handler; a failure that escapes it is shown as an error box and the program goes on.
    template <class F> void Protegido(F&& f);

    TEntornoUI& e_;
    std::unique_ptr<Ui::TfrMain> ui_;
    TAvisoNuevaVersion aviso_;
    std::unique_ptr<TEjecuciones> ejecuciones_;
    TTemporizadorSincronizacion temporizador_;
    int pausas_ = 0;
    bool ejecucionDelOperador_ = false;
    std::vector<TResumenTerminal> ultimaEjecucion_;
    bool ultimaFallida_ = false; // the window's own last run failed as a whole
    TModeloTerminales* modelo_ = nullptr;
    QSystemTrayIcon* bandeja_ = nullptr;
    TAvisosBandeja* avisos_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* mostrar1_ = nullptr;
    QAction* cerrar1_ = nullptr;
    bool hayBandeja_ = false;
    bool cerrarAplicacion_ = false;
    bool salidaPendiente_ = false;
    bool enFormShow_ = false;
    // A dialog opened through AbrirConPausa is showing: its grid may be streaming rows on the
    // window's attachment, so the window's commits keep its queries open.
    bool conDialogo_ = false;
    EConfirmacion ConfirmacionVentana() const {
        return conDialogo_ ? EConfirmacion::ConservandoConsultas : EConfirmacion::Completa;
    }
    int64_t idSeleccionado_ = -1;
};

template <class F> void TfrMain::Protegido(F&& f) {
    try {
        f();
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    } catch (...) {
        e_.ui.MensajeError("Error inesperado.");
    }
}

} // namespace vts::ui
