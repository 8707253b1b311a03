#pragma once
// Rows that a phase updated keep their previous versions in the store until a later read visits
// them, and the first read that does (the run's count of what is pending) cleans them all in one
// statement: seconds after a long upload. Visiting them by key in narrow slices, each committed,
// spreads that cost over many short steps, with a stop request heard between them.
#include "ContextoSincronizacion.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vts {

// The keys of the rows read, grouped in the order they came into ranges of at most kFilas keys and
// kAncho key values: a key far from its neighbours starts a range of its own, so no range reaches
// over a stretch of unrelated rows.
class TTramosClaves {
  public:
    static constexpr int kFilas = 1000;
    static constexpr int64_t kAncho = 4 * kFilas;

    void Anotar(int64_t id);
    const std::vector<std::pair<int64_t, int64_t>>& Tramos() const { return tramos_; }

  private:
    std::vector<std::pair<int64_t, int64_t>> tramos_;
    int filas_ = 0;
};

// Reads every punch whose key lies in `tramos`, one committed read per range. A stop request ends
// it early: the next read of the rows left does the rest.
void LimpiarVersionesAnteriores(TContextoSincronizacion& ctx, const TTramosClaves& tramos);

} // namespace vts
