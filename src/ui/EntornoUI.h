#pragma once
// What the main window and its dialogs work with, made once by the program's entry (or a test).
#include "AjustesImplementador.h"
#include "Arranque.h"
#include "ComprobacionVersion.h"
#include "DModPrincipal.h"
#include "Interaccion.h"
#include "Reloj.h"
#include "Transporte.h"

#include <optional>

class QWidget;

namespace vts::ui {

class TEjecuciones;

struct TEntornoUI {
    TdmPrincipal& dm;
    TInteraccion& ui;
    const TReloj& reloj;
    TValoresProceso& valores;
    TAjustesImplementador ajustes;
    ws::TOpcionesTransporte transporte;
    // Opens a web page in the desktop's browser (QDesktopServices); tests record the address.
    TAbrirURL abrirURL;
    // Whether the desktop has a notification area; empty: ask the desktop.
    std::optional<bool> bandejaDisponible;
};

// A command's dialog as the main window opens it: over `padre`, on the current terminal row.
// The window pauses the timer around it and refreshes the terminal grid afterwards. A dialog that
// writes punches or terminal state through a run asks `ejecuciones` for it.
using TMostrarDialogo = void (*)(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre);

} // namespace vts::ui
