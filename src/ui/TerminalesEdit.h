#pragma once
// The current terminal's configuration dialog and its deletion.
#include "EntornoUI.h"

namespace vts::ui {

// Shows the configuration dialog of the current terminal row, modally.
void MostrarTerminalesEdit(TEntornoUI& entorno, TSincronizador& sincronizador, QWidget* padre);
// Asks, and deletes the current terminal row (not its punches) on Yes.
void BorrarTerminal(TEntornoUI& entorno, TSincronizador& sincronizador, QWidget* padre);

} // namespace vts::ui
