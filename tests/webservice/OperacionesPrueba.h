#pragma once
// The service operations against the simulator: a fresh store, the simulator reached through the
// transport's endpoint override, the process-wide values pointing at it, and a scripted operator.
#include "Arranque.h"
#include "BaseDatosPrueba.h"
#include "General.h"
#include "Reloj.h"
#include "SimuladorPrueba.h"

#include <string>

namespace vts::test {

// A clock that stands still, or moves by `paso` every time it is read.
class TRelojFijo : public TReloj {
  public:
    explicit TRelojFijo(TFechaHora inicio, double pasoMs = 0) : ahora_(inicio), pasoMs_(pasoMs) {}
    TFechaHora Ahora() const override {
        const TFechaHora r = ahora_;
        ahora_ = TFechaHora(ahora_.Dias() + pasoMs_ / 86400000.0);
        return r;
    }

  private:
    mutable TFechaHora ahora_;
    double pasoMs_;
};

class TOperacionesPrueba : public TSimuladorPrueba {
  protected:
    void SetUp() override {
        TSimuladorPrueba::SetUp();
        bd.ConectarYAbrir();
        valores.URLBaseWS = "https://localhost/veltiempo/ws/";
        valores.CompanyId = "12345";
        valores.CompanyCtrl = "Ab9x";
    }

    // Nothing listens any more where the transport is sent.
    void ServicioInalcanzable() { simulador->Detener(); }

    std::size_t PeticionesA(const std::string& fichero) const {
        std::size_t n = 0;
        for (const auto& p : simulador->Peticiones())
            n += p.ruta == "/veltiempo/ws/" + fichero;
        return n;
    }

    TBaseDatosPrueba bd;
    TdmPrincipal& dm = bd.dm();
    TValoresProceso valores;
    TInteraccionGuionada ui;
};

} // namespace vts::test
