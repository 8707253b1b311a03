#include "Cli.h"

namespace vts::cli {

void RegistrarComandosServicio(TablaComandos&) {}

} // namespace vts::cli
