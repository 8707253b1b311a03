#pragma once
// The program's diagnostics channel: one line per event with a timestamp, a level, the step that
// was running and the failure's own text. Every place that handles a failure without passing it on
// reports it here, so a daemon that fails every run still says why. Never pass a credential or a
// request body.
#include <functional>
#include <string>
#include <string_view>

namespace vts::diag {

enum class ENivel { Depuracion = 0, Info = 1, Aviso = 2, Error = 3 };

// Receives the finished line (no trailing newline) and its level.
using TSumidero = std::function<void(ENivel nivel, const std::string& linea)>;

void Registrar(ENivel nivel, std::string_view paso, std::string_view texto);
inline void Depuracion(std::string_view paso, std::string_view texto) {
    Registrar(ENivel::Depuracion, paso, texto);
}
inline void Info(std::string_view paso, std::string_view texto) {
    Registrar(ENivel::Info, paso, texto);
}
inline void Aviso(std::string_view paso, std::string_view texto) {
    Registrar(ENivel::Aviso, paso, texto);
}
inline void Error(std::string_view paso, std::string_view texto) {
    Registrar(ENivel::Error, paso, texto);
}

// The text of the exception being handled (for use inside a catch block); "unknown failure" for a
// type that carries none.
std::string TextoExcepcionActual();

// Replaces the sink (standard error by default); an empty one restores the default. Returns the
// previous sink so that tests can put it back.
TSumidero FijarSumidero(TSumidero sumidero);
// Lines below this level are not written (default Info).
void FijarNivelMinimo(ENivel nivel);
ENivel NivelMinimo();

// Formats a line as the default sink writes it.
std::string FormatearLinea(ENivel nivel, std::string_view paso, std::string_view texto);

// A sink that appends to a file and, past `bytesMaximos`, rotates it to "<file>.1". For the desktop
// program. A file it cannot write is reported once on stderr, which takes the lines meanwhile.
TSumidero SumideroFichero(std::string ruta, long long bytesMaximos = 1 << 20);

} // namespace vts::diag
