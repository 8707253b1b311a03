#pragma once
// The seam through which logic talks to the operator: message boxes, questions and the wait
// cursor. The desktop program implements it with Qt, the CLI on the console, tests with a scripted
// fake. Library code never lets window events run: the desktop program's runs are on a thread of
// their own.
#include <string>

namespace vts {

class TInteraccion {
  public:
    virtual ~TInteraccion() = default;
    virtual void Mensaje(const std::string& texto) = 0;      // plain box with OK
    virtual void MensajeError(const std::string& texto) = 0; // error box with OK
    virtual bool Pregunta(const std::string& texto) = 0;     // Yes/No; true for Yes
    virtual void CursorEspera(bool /*activo*/) {}            // hourglass on/off
};

// Does nothing and answers every question with a fixed reply; for headless use.
class TInteraccionSilenciosa : public TInteraccion {
  public:
    explicit TInteraccionSilenciosa(bool respuesta = false) : respuesta_(respuesta) {}
    void Mensaje(const std::string&) override {}
    void MensajeError(const std::string&) override {}
    bool Pregunta(const std::string&) override { return respuesta_; }

  private:
    bool respuesta_;
};

} // namespace vts
