/*
 * Joins the repository's count, open and mark-pending calls into the search and resend steps.
 * ReintentarEnvio runs them in order: ask, mark pending, optionally search and show, synchronise,
 * search again.
 */
#include "BusquedaMarcajes.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "Interaccion.h"
#include "Textos.h"

namespace vts {

TResultadoBusqueda EjecutarBusqueda(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    TResultadoBusqueda r;
    // The count comes from its own query, separate from the rows opened next.
    r.encontrados = ContarMarcajes(dm, filtro);
    r.filas = AbrirMarcajes(dm, filtro);
    return r;
}

bool MostrarReintentoEnvio(const TFiltroMarcajes& filtro, int32_t encontrados) {
    // An Error search with zero matches gives false, and so does any other state.
    return filtro.estado == EEstadoEnvio::Error && encontrados > 0;
}

void MarcarParaReenvio(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    MarcarPendientes(dm, filtro);
}

std::optional<TResultadoBusqueda> ReintentarEnvio(TdmPrincipal& dm, TInteraccion& ui,
                                                  const TFiltroMarcajes& filtro,
                                                  const std::function<void()>& sincronizarTerminal,
                                                  const std::function<void(TResultadoBusqueda)>& mostrar) {
    if (!ui.Pregunta(textos::kPreguntaReintento)) return std::nullopt;
    try {
        MarcarParaReenvio(dm, filtro);
        // The window shows the refused punches, now pending, while the terminal synchronises.
        if (mostrar) mostrar(EjecutarBusqueda(dm, filtro));
        sincronizarTerminal();
        return EjecutarBusqueda(dm, filtro);
    } catch (...) {
        diag::Error("reenvío",
                    "terminal " + std::to_string(filtro.idTerminal) + ": " + diag::TextoExcepcionActual());
        return std::nullopt;
    }
}

} // namespace vts
