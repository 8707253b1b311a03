#pragma once
#include <filesystem>
#include <string>

namespace vts {

// The real directory of the running executable (links resolved), whatever the working directory.
std::filesystem::path DirectorioEjecutable();
// The same as text with a trailing separator, the form the start-up uses.
std::string RutaAplicacion();
// The user's own folder for a program's state ($XDG_STATE_HOME/veltiemposync, else
// ~/.local/state/veltiemposync), made 0700 when missing; empty without either variable.
std::filesystem::path CarpetaEstadoUsuario();

} // namespace vts
