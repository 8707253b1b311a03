#pragma once
// Writes into one terminal row, found by its ID, without moving the operator's current row: a run
// keeps working on the terminal it began with while the grid is used.
#include <cstdint>
#include <functional>

namespace vts {

class TTablaCursor;

// Puts the row with `id` in edit mode, lets `escribir` assign columns, posts it and returns the
// cursor to the row that was current before. Throws when the row is gone or the post fails.
void EscribirFilaTerminal(TTablaCursor& tbTerminales, int32_t id,
                          const std::function<void(TTablaCursor&)>& escribir);

} // namespace vts
