#pragma once
// The punch search dialog of the current terminal, with the resend of refused punches.
#include "BusquedaMarcajes.h"
#include "Ejecuciones.h"
#include "EntornoUI.h"

#include <QDialog>

#include <memory>

class QDateEdit;

namespace Ui {
class TfrmBuscarMarcajes;
}

namespace vts {
class TModeloMarcajes;
}

namespace vts::ui {

class TfrmBuscarMarcajes : public QDialog {
    Q_OBJECT

  public:
    TfrmBuscarMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre = nullptr);
    ~TfrmBuscarMarcajes() override;

    // The filter as the controls stand now, on the current terminal.
    TFiltroMarcajes Filtro() const;
    // Shows the matching rows at once (read as the grid scrolls) and counts them right after, so a
    // large result puts its first screen up before the engine has counted it.
    void EjecutarBusqueda();
    TModeloMarcajes& Modelo() { return *modelo_; }

    // A date entry holds no date when it stands on its minimum, shown blank.
    static bool TieneFecha(const QDateEdit& fecha);
    static void VaciarFecha(QDateEdit& fecha);

  public slots:
    // Counts the last search's matches now, if the count is still pending.
    void CompletarCuenta();
    void bBuscarClick();
    // Asks, then has the run object make the filter's refused punches pending again and run the
    // terminal, both under the store's run lock; the dialog waits disabled, with the wait cursor,
    // while the window repaints.
    void bReintentarEnvioClick();
    void reject() override;

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    // The resend's run has ended: the operator's filter back on the grid, with the verdicts.
    void ReenvioTerminado(const TResultadoEjecucion& resultado);
    TEntornoUI& e_;
    TEjecuciones& ejecuciones_;
    bool reenviando_ = false;
    TFiltroMarcajes reenviado_; // the filter of the resend in progress
    std::unique_ptr<Ui::TfrmBuscarMarcajes> ui_;
    TModeloMarcajes* modelo_;
    // The filter and SQL of the search shown, and whether its count is still to come.
    TFiltroMarcajes buscado_;
    bool cuentaPendiente_ = false;
};

void MostrarBuscarMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre);

} // namespace vts::ui
