#pragma once
// Creates a database file from the schema script. Never overwrites an existing file.
#include <filesystem>
#include <string>
#include <vector>

namespace vts {

struct TParametrosConexion;

// Pages of the store's own cache (8 KB each), set when it is created.
inline constexpr int kPaginasCache = 256;

// Where the schema script is looked for: beside the executable (copied there by the build), then
// in ../share/veltiemposync.
std::filesystem::path RutaScriptEsquema();

// The statements of a script, split at ";" outside texts ('...') and quoted identifiers ("..."),
// with "--" and "/* */" comments removed. Blank statements are dropped.
std::vector<std::string> SentenciasScript(const std::string& script);

// Throws std::runtime_error with a clear message: the file already exists, the script is missing,
// or the engine's text.
void CrearBaseDatos(const TParametrosConexion& parametros, const std::filesystem::path& script);

} // namespace vts
