#pragma once
// The clock seam: send times, version-check dates and timers read "now" through it.
#include "FechaHora.h"

namespace vts {

class TReloj {
  public:
    virtual ~TReloj() = default;
    virtual TFechaHora Ahora() const = 0;
    TFechaHora Hoy() const { return Ahora().SoloFecha(); }
};

class TRelojSistema : public TReloj {
  public:
    TFechaHora Ahora() const override { return TFechaHora::Ahora(); }
};

} // namespace vts
