#pragma once
// The operator seam in the desktop program: Qt message boxes titled with the application's name,
// and the wait cursor over the whole application.
#include "Interaccion.h"

#include <QPointer>
#include <QWidget>

namespace vts::ui {

class TInteraccionQt : public TInteraccion {
  public:
    // Boxes are centred over `padre` when it is visible (the main window, set once it exists).
    explicit TInteraccionQt(QWidget* padre = nullptr) : padre_(padre) {}
    void FijarPadre(QWidget* padre) { padre_ = padre; }

    void Mensaje(const std::string& texto) override;
    void MensajeError(const std::string& texto) override;
    bool Pregunta(const std::string& texto) override;
    void CursorEspera(bool activo) override;

  private:
    QWidget* Padre() const;
    QPointer<QWidget> padre_;
    int cursores_ = 0;
};

} // namespace vts::ui
