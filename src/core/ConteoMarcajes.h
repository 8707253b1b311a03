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
// counts 0 and 0). The pending count walks its terminal's range of an index; the refused count adds
// up the terminal's rows in CONTEO_RECHAZOS, which the store's triggers keep, so neither reads the
// sent history. Throws TErrorBD when the store cannot be read.
[[nodiscard]] std::map<int64_t, TConteoMarcajes> ContarMarcajesPorTerminal(TdmPrincipal& dm);
// Folds each terminal's rows of CONTEO_RECHAZOS into one (none when they add up to 0) and drops the
// rows of terminals that no longer exist, so the refused counts stay a few rows to read. Only the
// rows this transaction's snapshot sees are deleted and summed: a change another writer makes
// meanwhile is a row of its own and stays. Runs in a transaction of its own (throws TErrorBD inside
// another one, or when the engine refuses, e.g. a concurrent fold holds the rows: nothing changed).
// Returns how many rows it removed.
int64_t ConsolidarConteoRechazos(TdmPrincipal& dm);
// One terminal's punches waiting to be sent. Throws TErrorBD.
[[nodiscard]] int32_t ContarPendientes(TdmPrincipal& dm, int32_t idTerminal);
// The condition a pending punch of `terminal` (an expression naming its ID) meets, for a query
// over MARCAJES aliased `alias`.
[[nodiscard]] std::string CondicionPendientes(const std::string& alias, const std::string& terminal);

} // namespace vts
