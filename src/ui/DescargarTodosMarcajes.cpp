#include "DescargarTodosMarcajes.h"

#include "NoDisponible.h"

namespace vts::ui {

void MostrarDescargarTodosMarcajes(TEntornoUI& entorno, TSincronizador&, QWidget*) {
    FuncionNoDisponible(entorno.ui);
}

} // namespace vts::ui
