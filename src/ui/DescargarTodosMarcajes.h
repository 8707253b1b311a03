#pragma once
// The dialog that downloads every record the current terminal holds.
#include "EntornoUI.h"

namespace vts::ui {

void MostrarDescargarTodosMarcajes(TEntornoUI& entorno, TSincronizador& sincronizador, QWidget* padre);

} // namespace vts::ui
