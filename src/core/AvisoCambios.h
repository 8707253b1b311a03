#pragma once
// Engine events between the programs of one store: a run that has committed its terminals' outcome
// or punches posts one event, and a desktop program waiting for it on an attachment of its own
// re-reads the terminal table without polling the store.
#include <functional>
#include <memory>
#include <string>

namespace vts {

class TdmPrincipal;
struct TParametrosConexion;

// The one event name for "terminals or punches changed".
inline constexpr const char* kEventoTerminales = "VTS_TERMINALES";

// Posts the event; it reaches the waiting programs when this attachment's transaction commits (at
// once outside a TTransaccion). A failure is only logged: the watchers' periodic re-read covers it.
void PublicarCambioTerminales(TdmPrincipal& dm);

// Waits for the event on an attachment of its own. `llegada` is called from the engine's own thread
// (it only hands the news over, never calls back into this object) each time the event arrives (and once when
// the wait starts); the owner then calls Rearmar() from its thread, which counts it and waits again.
class TEsperaCambios {
  public:
    // Throws std::runtime_error with the engine's text when the store cannot be attached or the
    // wait cannot start.
    TEsperaCambios(const TParametrosConexion& conexion, std::function<void()> llegada);
    ~TEsperaCambios(); // stops waiting and detaches
    TEsperaCambios(const TEsperaCambios&) = delete;
    TEsperaCambios& operator=(const TEsperaCambios&) = delete;

    // How many times another program posted the event since the last call (0 for the wait's first
    // delivery), and waits for the next. Throws std::runtime_error when the wait cannot go on.
    unsigned long Rearmar();

    struct Estado;

  private:
    std::shared_ptr<Estado> estado_;
};

} // namespace vts
