#pragma once
// The general configuration dialog: the synchronisation period and the two company codes, with a
// test of the codes against the service.
#include "EntornoUI.h"

#include <QDialog>
#include <QString>

#include <ctime>
#include <memory>
#include <optional>

namespace Ui {
class TfrmConfiguracion;
}

namespace vts::ui {

class TfrmConfiguracion : public QDialog {
    Q_OBJECT

  public:
    TfrmConfiguracion(TEntornoUI& entorno, QWidget* padre = nullptr);
    ~TfrmConfiguracion() override;

  public slots:
    void bGuardarClick();
    void bProbarConexionClick();

  private:
    TEntornoUI& e_;
    std::unique_ptr<Ui::TfrmConfiguracion> ui_;
};

// The age of the last good backup as the dialog shows it: "Última copia de seguridad: hace 3 h",
// or "…: ninguna" without one.
QString TextoUltimaCopia(std::optional<std::time_t> ultima, std::time_t ahora);

// Creates the dialog with the values in force, shows it modally and frees it. The caller reads the
// run-time values afterwards.
void MostrarConfiguracion(TEntornoUI& entorno, QWidget* padre);

} // namespace vts::ui
