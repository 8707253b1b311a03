#pragma once

#include <ibase.h>

#include <string>

namespace vts {

// The engine's own words for a status vector of its C interface, each message after the first
// separated by a space.
inline std::string TextoEstadoMotor(const ISC_STATUS* estado) {
    std::string msg;
    char texto[512];
    const ISC_STATUS* v = estado;
    while (fb_interpret(texto, sizeof texto, &v)) {
        if (!msg.empty()) msg += ' ';
        msg += texto;
    }
    return msg;
}

} // namespace vts
