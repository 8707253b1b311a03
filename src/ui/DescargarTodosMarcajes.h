#pragma once
// The dialog that downloads every record the current terminal holds.
#include "EntornoUI.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmDescargarTodosMarcajes;
}

namespace vts::ui {

// Three panels in one place: the question, the progress, the end. The download runs inside the
// "Descargar" handler and pumps window events, so "Cancelar" is heard between records.
class TfrmDescargarTodosMarcajes : public QDialog {
    Q_OBJECT

  public:
    TfrmDescargarTodosMarcajes(TEntornoUI& entorno, QWidget* padre = nullptr);
    ~TfrmDescargarTodosMarcajes() override;

    bool Descargando() const { return descargando_; }
    bool DescargaCancelada() const { return descargaCancelada_; }

  public slots:
    void bDescargarClick();
    void bCancelarDescargaClick() { descargaCancelada_ = true; }
    // Escape and both "Cancelar" buttons: during a download it stops at the next record and the
    // dialog closes once the download has let go of the terminal.
    void reject() override;

  protected:
    // The close box does nothing while a download runs.
    void closeEvent(QCloseEvent* evento) override;

  private:
    class Observador;
    TEntornoUI& e_;
    std::unique_ptr<Ui::TfrmDescargarTodosMarcajes> ui_;
    bool descargando_ = false;
    bool descargaCancelada_ = false;
};

void MostrarDescargarTodosMarcajes(TEntornoUI& entorno, TSincronizador& sincronizador, QWidget* padre);

} // namespace vts::ui
