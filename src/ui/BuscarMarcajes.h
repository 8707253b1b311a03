#pragma once
// The punch search dialog of the current terminal, with the resend of refused punches.
#include "EntornoUI.h"

namespace vts::ui {

void MostrarBuscarMarcajes(TEntornoUI& entorno, TSincronizador& sincronizador, QWidget* padre);

} // namespace vts::ui
