#pragma once
// The synchronisation period (PERIODO_ACTUALIZACION_MIN): minutes between timer-driven runs, its
// default and the reading of its stored text, in one place.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vts {

inline constexpr int32_t kPeriodoPorDefecto = 5;
inline constexpr const char* kTextoPeriodoPorDefecto = "5";

// A whole decimal number of minutes (a leading "+" allowed), nothing else around it; nullopt
// otherwise.
[[nodiscard]] std::optional<int32_t> LeerPeriodo(std::string_view texto);
// The timer interval of `minutos`; 99999 minutes do not fit in 32 bits of milliseconds.
[[nodiscard]] constexpr int64_t MilisegundosPeriodo(int32_t minutos) {
    return int64_t{minutos} * 60 * 1000;
}

} // namespace vts
