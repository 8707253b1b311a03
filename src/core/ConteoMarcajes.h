#pragma once
// How many punches of each terminal wait to be sent and how many the service refused, read for
// every terminal at once: the grid and the terminal listing show both for each row.
#include <cstdint>
#include <map>
#include <string>

namespace vts {

class TdmPrincipal;

struct TConteoMarcajes {
    int64_t pendientes = 0; // FECHA_HORA_ENVIADO null
    int64_t rechazados = 0; // sent, and the service's verdict is not "OK"
};

// Every terminal row's counts, by TERMINALES.ID, from one statement (a terminal without punches
// counts 0 and 0). Each count walks its terminal's range of an index, never the whole punch table.
// Throws TErrorBD when the store cannot be read.
[[nodiscard]] std::map<int64_t, TConteoMarcajes> ContarMarcajesPorTerminal(TdmPrincipal& dm);
// One terminal's punches waiting to be sent. Throws TErrorBD.
[[nodiscard]] int32_t ContarPendientes(TdmPrincipal& dm, int32_t idTerminal);
// The condition a pending punch of `terminal` (an expression naming its ID) meets, for a query
// over MARCAJES aliased `alias`.
[[nodiscard]] std::string CondicionPendientes(const std::string& alias, const std::string& terminal);

} // namespace vts
