#include "FilaTerminal.h"

#include "ErrorBD.h"
#include "TablaCursor.h"

namespace vts {

void EscribirFilaTerminal(TTablaCursor& tb, int32_t id, const std::function<void(TTablaCursor&)>& escribir) {
    tb.Post(); // a pending edit of the operator's row is stored first, as any move does
    int anterior = tb.Posicion();
    const bool mismo = anterior >= 0 && tb.Campo("ID").Entero() == id;
    if (!mismo && !tb.Localizar(id)) {
        // A row stored by someone else since the cursor was read: read it again.
        const int64_t actual = anterior >= 0 ? tb.Campo("ID").Entero() : -1;
        tb.Refrescar();
        if (!tb.Localizar(id)) throw ErrorBD("The terminal " + std::to_string(id) + " no longer exists");
        for (int k = 0; k < tb.NumFilas(); ++k)
            if (tb.IrA(k) && tb.Campo("ID").Entero() == actual) anterior = k;
        tb.Localizar(id);
    }
    auto volver = [&] {
        if (!mismo) tb.IrA(anterior);
    };
    try {
        tb.Editar();
        escribir(tb);
        tb.Post();
    } catch (...) {
        tb.Cancelar();
        volver();
        throw;
    }
    volver();
}

} // namespace vts
