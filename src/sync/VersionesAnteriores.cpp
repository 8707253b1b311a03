#include "VersionesAnteriores.h"

#include "DModPrincipal.h"
#include "RepositorioMarcajes.h"

#include <algorithm>

namespace vts {

void TTramosClaves::Anotar(int64_t id) {
    if (!tramos_.empty() && filas_ < kFilas) {
        auto& [desde, hasta] = tramos_.back();
        const int64_t nuevoDesde = std::min(desde, id), nuevoHasta = std::max(hasta, id);
        if (nuevoHasta - nuevoDesde < kAncho) {
            desde = nuevoDesde;
            hasta = nuevoHasta;
            ++filas_;
            return;
        }
    }
    tramos_.emplace_back(id, id);
    filas_ = 1;
}

void LimpiarVersionesAnteriores(TContextoSincronizacion& ctx, const TTramosClaves& tramos) {
    for (const auto& [desde, hasta] : tramos.Tramos()) {
        if (ctx.ParadaSolicitada()) return;
        // Counting reads every row of the range; the commit writes out the pages it cleaned, so
        // the next commit does not inherit them all.
        TTransaccion lectura(ctx.dm);
        LeerMarcajesEntre(ctx.dm, desde, hasta);
        lectura.Confirmar();
    }
}

} // namespace vts
