#pragma once
// Runs an action when the scope ends, however it ends: resuming a paused timer, restoring a
// cursor, ending a connection. The action must not throw.
#include <utility>

namespace vts {

template <typename F> class TAlSalir {
  public:
    explicit TAlSalir(F accion) : accion_(std::move(accion)) {}
    ~TAlSalir() {
        if (activo_) accion_();
    }
    TAlSalir(const TAlSalir&) = delete;
    TAlSalir& operator=(const TAlSalir&) = delete;
    // The scope ended as planned and the action is not wanted any more.
    void Cancelar() { activo_ = false; }

  private:
    F accion_;
    bool activo_ = true;
};

} // namespace vts
