#pragma once
// The main window: terminal grid, run progress, commands, and the icon in the notification area.
// Closing it hides it; only the confirmed exit command ends the program.
#include "ContextoSincronizacion.h"
#include "EntornoUI.h"
#include "Sincronizador.h"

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

class TfrMain : public QWidget, public VistaPrincipal {
    Q_OBJECT

  public:
    explicit TfrMain(TEntornoUI& entorno, QWidget* padre = nullptr);
    ~TfrMain() override;

    // The rest of the start-up once the store is open: the version check and the timer.
    void FormCreate();
    // Reads the period from the settings and sets the timer's interval (countdown afresh).
    void LeerPeriodoActualizacion();

    bool Sincronizando() const { return sincronizador_->Sincronizando(); }
    bool CerrarAplicacion() const { return cerrarAplicacion_; }
    TSincronizador& Sincronizador() { return *sincronizador_; }
    TModeloTerminales& Modelo() { return *modelo_; }
    QSystemTrayIcon& Bandeja() { return *bandeja_; }
    QAction& Mostrar1() { return *mostrar1_; }
    QAction& Cerrar1() { return *cerrar1_; }
    bool HayBandeja() const { return hayBandeja_; }

    // VistaPrincipal: the bars and the run state.
    void BarraCambiada(TBarra barra, int posicion, int maximo) override;
    void EstadoSincronizacion(bool sincronizando) override;

    // Re-reads the terminal table and the grid; the selection follows the cursor's row.
    void RefrescarTerminales();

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
    void PrepararBandeja();
    void FormShow();
    void Ocultar();
    void Mostrar();
    // The grid's selected row becomes the cursor's current row (not during a run: the run walks it).
    void SeleccionCambiada();
    void SeleccionarFilaCursor();
    bool HayTerminalActual() const;
    // Pauses the timer, opens a command's dialog, refreshes the grid and restarts the timer, also
    // when the dialog fails.
    void AbrirConPausa(TMostrarDialogo mostrar);
    // Runs a handler; a failure that escapes it is shown as an error box and the program goes on.
    template <class F> void Protegido(F&& f);

    TEntornoUI& e_;
    std::unique_ptr<Ui::TfrMain> ui_;
    TAvisoNuevaVersion aviso_;
    std::unique_ptr<TSincronizador> sincronizador_;
    TModeloTerminales* modelo_ = nullptr;
    QSystemTrayIcon* bandeja_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* mostrar1_ = nullptr;
    QAction* cerrar1_ = nullptr;
    bool hayBandeja_ = false;
    bool cerrarAplicacion_ = false;
    bool salidaPendiente_ = false;
    bool enFormShow_ = false;
    int64_t idSeleccionado_ = -1;
};

template <class F> void TfrMain::Protegido(F&& f) {
    try {
        f();
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(ex.what());
    } catch (...) {
        e_.ui.MensajeError("Error inesperado.");
    }
}

} // namespace vts::ui
