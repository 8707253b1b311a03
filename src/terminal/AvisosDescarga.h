#pragma once
// What a download tells the log beyond the terminal row: the cause of a failed connection, an
// anomalous terminal, records that could not be stored, a drifting clock.
#include <string_view>

namespace vts {

void AvisoDescarga(std::string_view texto);

} // namespace vts
