#pragma once
#include <filesystem>
#include <string>

namespace vts {

// The real directory of the running executable (links resolved), whatever the working directory.
std::filesystem::path DirectorioEjecutable();
// The same as text with a trailing separator, the form the start-up uses.
std::string RutaAplicacion();

} // namespace vts
