#pragma once
// Short exchanges of the dialogs (a terminal's connection test, the company's check with the
// service) run on a thread of their own while the window's event loop goes on: the window
// repaints. What the exchange says to the operator comes back to the window's thread, which shows
// it (a box opened there waits there, not on the exchange's thread).
#include "Interaccion.h"

#include <functional>

class QWidget;

namespace vts::ui {

// Runs `trabajo` on another thread with an operator seam that relays every call to `ui` on this
// thread, and returns once it has ended. `dialogo` is disabled meanwhile (and the wait cursor is
// shown); the window's other events go on. A failure that escapes `trabajo` escapes here, on this
// thread.
void EjecutarFueraDelHilo(QWidget& dialogo, TInteraccion& ui,
                          const std::function<void(TInteraccion&)>& trabajo);

} // namespace vts::ui
