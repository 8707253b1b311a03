#pragma once
// Creates a database file from the schema script. Never overwrites an existing file.
#include <filesystem>
#include <stdexcept>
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
// with "--" and "/* */" comments removed. Blank statements are dropped. "SET TERM <t>" (itself
// ended by the terminator in force) makes <t> the terminator from there on, for statements such as
// triggers whose bodies hold semicolons; it is not a statement of its own.
std::vector<std::string> SentenciasScript(const std::string& script);

// Why a store was not created; what() is the detail for the log (the engine's text included).
class TErrorCreacionBD : public std::runtime_error {
  public:
    enum class ECausa {
        Existe,    // a file (or a link) already has that name; it is left as it is
        SinScript, // the schema script cannot be read
        Motor      // the engine refused to create the file or to run the script
    };
    TErrorCreacionBD(ECausa causa, const std::string& detalle) : std::runtime_error(detalle), causa_(causa) {}
    ECausa Causa() const { return causa_; }

  private:
    ECausa causa_;
};

// Throws TErrorCreacionBD: the file already exists, the script is missing, or the engine's text.
void CrearBaseDatos(const TParametrosConexion& parametros, const std::filesystem::path& script);

} // namespace vts
