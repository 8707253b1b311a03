#include "BuscarMarcajes.h"

#include "NoDisponible.h"

namespace vts::ui {

void MostrarBuscarMarcajes(TEntornoUI& entorno, TSincronizador&, QWidget*) {
    FuncionNoDisponible(entorno.ui);
}

} // namespace vts::ui
