#include "Cli.h"

namespace vts::cli {

void RegistrarComandosTerminal(TablaComandos&) {}

} // namespace vts::cli
