#pragma once
// The operator seam in the desktop program: Qt message boxes titled with the application's name,
// the wait cursor over the whole application, and pumping of pending window events.
#include "Interaccion.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace vts::ui {

class InteraccionQt : public Interaccion {
  public:
    // Boxes are centred over `padre` when it is visible (the main window, set once it exists).
    explicit InteraccionQt(QWidget* padre = nullptr) : padre_(padre) {}
    void FijarPadre(QWidget* padre) { padre_ = padre; }

    void Mensaje(const std::string& texto) override;
    void MensajeError(const std::string& texto) override;
    bool Pregunta(const std::string& texto) override;
    // Long loops call this for every record; events are pumped at most every kIntervaloMs, which
    // keeps the window live (repaints, bars, clicks) without the pumping costing the loop its speed.
    void ProcesarMensajes() override;
    void CursorEspera(bool activo) override;

    static constexpr int kIntervaloMs = 15;

  private:
    QWidget* Padre() const;
    QPointer<QWidget> padre_;
    QElapsedTimer ultimo_;
    int cursores_ = 0;
};

} // namespace vts::ui
