/*
 * Parses the stored period text as whole minutes.
 */
#include "Periodo.h"

#include <charconv>

namespace vts {

std::optional<int32_t> LeerPeriodo(std::string_view texto) {
    // from_chars rejects a leading plus; a lone "+" is kept and then fails.
    if (texto.size() > 1 && texto.front() == '+') texto.remove_prefix(1);
    if (texto.empty()) return std::nullopt;
    int32_t periodo = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), periodo);
    if (ec != std::errc() || fin != texto.data() + texto.size()) return std::nullopt;
    return periodo;
}

} // namespace vts
