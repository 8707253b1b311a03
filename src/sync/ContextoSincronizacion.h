#pragma once
// What the synchronisation phases work with: the store, the operator seam, the clock, the
// process-wide values, the transport's options, a stop request and the three progress bars that
// the main window (or the CLI) shows while a run goes on.
#include "Transporte.h"

#include <array>
#include <functional>

namespace vts {

class TdmPrincipal;
class TInteraccion;
class TReloj;
struct TValoresProceso;

enum class EBarra { Principal = 0, Descarga = 1, Envio = 2 };

// Implemented by the desktop window and by the CLI: shows the bars and the run state.
class TVistaSincronizacion {
  public:
    virtual ~TVistaSincronizacion() = default;
    // Called on every change of a bar.
    virtual void BarraCambiada(EBarra /*barra*/, int /*posicion*/, int /*maximo*/) {}
};

class TBarrasProgreso {
  public:
    explicit TBarrasProgreso(TVistaSincronizacion* vista = nullptr) : vista_(vista) {}
    void Posicion(EBarra b, int posicion) {
        Barra(b).posicion = posicion;
        Avisar(b);
    }
    void Maximo(EBarra b, int maximo) {
        Barra(b).maximo = maximo;
        Avisar(b);
    }
    int Posicion(EBarra b) const { return barras_[static_cast<std::size_t>(b)].posicion; }
    int Maximo(EBarra b) const { return barras_[static_cast<std::size_t>(b)].maximo; }

  private:
    struct TEstadoBarra {
        int posicion = 0;
        int maximo = 100;
    };
    TEstadoBarra& Barra(EBarra b) { return barras_[static_cast<std::size_t>(b)]; }
    void Avisar(EBarra b) {
        if (vista_) vista_->BarraCambiada(b, Posicion(b), Maximo(b));
    }
    std::array<TEstadoBarra, 3> barras_{};
    TVistaSincronizacion* const vista_;
};

// True once the program has been asked to stop (a signal, the window closing): a run ends at its
// next safe point, between terminals or between upload batches.
using TParadaSolicitada = std::function<bool()>;

// What a run works with, apart from the progress bars that the run itself owns.
struct TRecursosSincronizacion {
    TdmPrincipal& dm;
    TInteraccion& ui;
    const TReloj& reloj;
    TValoresProceso& valores;
    ws::TOpcionesTransporte transporte;
    TParadaSolicitada parada;
};

struct TContextoSincronizacion {
    TdmPrincipal& dm;
    TInteraccion& ui;
    const TReloj& reloj;
    TValoresProceso& valores;
    TBarrasProgreso& barras;
    ws::TOpcionesTransporte transporte;
    TParadaSolicitada parada;

    bool ParadaSolicitada() const { return parada && parada(); }
};

} // namespace vts
