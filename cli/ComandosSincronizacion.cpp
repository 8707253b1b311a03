#include "Cli.h"

namespace vts::cli {

void RegistrarComandosSincronizacion(TablaComandos&) {}

} // namespace vts::cli
