#pragma once
// The dialog that downloads every record the current terminal holds.
#include "Ejecuciones.h"
#include "EntornoUI.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmDescargarTodosMarcajes;
}

namespace vts::ui {

// Three panels in one place: the question, the progress, the end. The download is a run of the run
// object (under the store's run lock, on its worker thread): the dialog shows its progress and
// "Cancelar" stops it before its next record.
class TfrmDescargarTodosMarcajes : public QDialog {
    Q_OBJECT

  public:
    TfrmDescargarTodosMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre = nullptr);
    ~TfrmDescargarTodosMarcajes() override;

    bool Descargando() const { return descargando_; }
    bool DescargaCancelada() const { return descargaCancelada_; }

  public slots:
    void bDescargarClick();
    void bCancelarDescargaClick();
    // Escape and both "Cancelar" buttons: during a download it stops at the next record and the
    // dialog closes once the download has let go of the terminal.
    void reject() override;

  protected:
    // The close box does nothing while a download runs.
    void closeEvent(QCloseEvent* evento) override;

  private:
    void Progreso(int procesados, int total);
    void DescargaTerminada(const TResultadoEjecucion& resultado);
    TEntornoUI& e_;
    TEjecuciones& ejecuciones_;
    std::unique_ptr<Ui::TfrmDescargarTodosMarcajes> ui_;
    bool descargando_ = false;
    bool descargaCancelada_ = false;
};

void MostrarDescargarTodosMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre);

} // namespace vts::ui
