#pragma once
// The clock seam: send times, version-check dates and timers read "now" through it.
#include "FechaHora.h"

namespace vts {

class Reloj {
  public:
    virtual ~Reloj() = default;
    virtual TFechaHora Ahora() const = 0;
    TFechaHora Hoy() const { return Ahora().SoloFecha(); }
};

class RelojSistema : public Reloj {
  public:
    TFechaHora Ahora() const override { return TFechaHora::Ahora(); }
};

} // namespace vts
