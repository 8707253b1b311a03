#include "TerminalesEdit.h"

#include "NoDisponible.h"

namespace vts::ui {

void MostrarTerminalesEdit(TEntornoUI& entorno, TSincronizador&, QWidget*) {
    FuncionNoDisponible(entorno.ui);
}

void BorrarTerminal(TEntornoUI& entorno, TSincronizador&, QWidget*) {
    FuncionNoDisponible(entorno.ui);
}

} // namespace vts::ui
