#pragma once
// The one failure type of the data layer: carries the engine's own text.
#include <stdexcept>
#include <string>

namespace vts {

class TErrorBD : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// True when the engine's text says that a concurrent transaction holds or changed the row.
inline bool EsConflictoActualizacion(const std::string& textoMotor) {
    for (const char* marca : {"update conflicts", "deadlock", "lock conflict", "concurrent update"})
        if (textoMotor.find(marca) != std::string::npos) return true;
    return false;
}

// True when the engine refused an insert because another transaction's row has the same key.
inline bool EsClaveDuplicada(const std::string& textoMotor) {
    return textoMotor.find("violation of PRIMARY or UNIQUE KEY constraint") != std::string::npos;
}

} // namespace vts
