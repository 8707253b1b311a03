#pragma once
// The current terminal's configuration dialog and its deletion.
#include "ConexionTerminal.h"
#include "EntornoUI.h"
#include "RepositorioTerminales.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmTerminalesEdit;
}

namespace vts::ui {

// Edits the current terminal row in place: every control writes into the row's pending edit,
// which "Guardar" stores after the checks and "Cancelar" (or the close box) discards.
class TfrmTerminalesEdit : public QDialog {
    Q_OBJECT

  public:
    TfrmTerminalesEdit(TEntornoUI& entorno, QWidget* padre = nullptr);
    ~TfrmTerminalesEdit() override;

    // Puts the row into edit mode and shows its values; the status groups only for a terminal
    // that has been downloaded at least once.
    void Preparar();

  public slots:
    void dbcbTipoConexionChange();
    void bGuardarClick();
    void bProbarConexionClick();
    // Cancelar, Escape and the close box: the pending edit is discarded.
    void reject() override;

  private:
    void MostrarFila();
    // The communication password on screen; it lives in the settings store, not in the row.
    TCredencialTerminal Credencial() const;
    // Writes into the row's pending edit, except while the controls are being filled.
    void Asignar(EDatoTerminal dato, const QString& valor);
    TEntornoUI& e_;
    std::unique_ptr<Ui::TfrmTerminalesEdit> ui_;
    bool cargando_ = false;
    bool credencialEditada_ = false;
};

// Shows the configuration dialog of the current terminal row, modally.
void MostrarTerminalesEdit(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre);
// Asks, and deletes the current terminal row (not its punches) on Yes.
void BorrarTerminal(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre);

inline constexpr const char* kPreguntaBorrarTerminal = "¿Quieres borrar el terminal?";

} // namespace vts::ui
