/*
 * Reports terminal health from stored rows, pending counts and the last successful contact. That
 * contact is kept as ISO text in the configuration under a key per terminal, written by
 * RegistrarContactoCorrecto and read by UltimoContactoCorrecto. EstadoTerminales joins the three
 * sources and decides for each terminal whether it is correct.
 */
#include "EstadoTerminales.h"

#include "ConteoMarcajes.h"
#include "DModPrincipal.h"
#include "General.h"
#include "RepositorioTerminales.h"

#include <cmath>
#include <map>

namespace vts {
namespace {

// For example, id 7 gives "TERMINAL_7_ULTIMO_CONTACTO".
std::string ClaveContacto(int32_t id) {
    return "TERMINAL_" + std::to_string(id) + "_ULTIMO_CONTACTO";
}

} // namespace

std::string TResumenTerminal::Errores() const {
    std::string r = errorDescarga;
    // "; " separates the two only when both errors are present.
    if (!errorEnvio.empty()) r += (r.empty() ? "" : "; ") + errorEnvio;
    return r;
}

TResumenTerminal ResumenDeFila(TdmPrincipal& dm, const TTablaCursor& tb) {
    TFilaEstadoTerminal f = LeerEstadoFila(tb);
    return {f.id,
            std::move(f.codigo),
            f.marcajesUltimaDescarga,
            std::move(f.errorUltimaDescarga),
            f.marcajesUltimoEnvio,
            std::move(f.errorUltimoEnvio),
            ContarPendientes(dm, f.id)};
}

std::string LineaResumen(const TResumenTerminal& r) {
    std::string l = "terminal " + std::to_string(r.id) + " (" + r.codigo + "): descarga ";
    // A negative download count is printed as "fallida".
    l += r.descargados < 0 ? "fallida" : std::to_string(r.descargados);
    if (!r.errorDescarga.empty()) l += " [" + r.errorDescarga + "]";
    l += ", envío " + std::to_string(r.enviados);
    if (!r.errorEnvio.empty()) l += " [" + r.errorEnvio + "]";
    l += ", pendientes " + std::to_string(r.pendientes);
    return l;
}

void RegistrarContactoCorrecto(TdmPrincipal& dm, int32_t idTerminal, TFechaHora momento) {
    GuardarConfiguracion(dm, ClaveContacto(idTerminal), FechaHoraISO(momento));
}

std::optional<TFechaHora> UltimoContactoCorrecto(TdmPrincipal& dm, int32_t idTerminal) {
    TFechaHora fh;
    // A missing key reads as an empty default, and that empty text, like any text that does not
    // parse, gives nullopt.
    if (!LeerFechaHoraISO(LeerConfiguracion(dm, ClaveContacto(idTerminal), ""), fh)) return std::nullopt;
    return fh;
}

std::vector<TEstadoTerminal> EstadoTerminales(TdmPrincipal& dm, TFechaHora ahora, int32_t periodo) {
    std::vector<TEstadoTerminal> estados;
    for (TFilaEstadoTerminal& fila : LeerEstadoTerminales(dm)) {
        TEstadoTerminal& e = estados.emplace_back();
        // Only the base part is assigned; the fields added by TEstadoTerminal are filled by the
        // loop below.
        static_cast<TFilaEstadoTerminal&>(e) = std::move(fila);
    }
    const std::map<int64_t, TConteoMarcajes> conteos = ContarMarcajesPorTerminal(dm);
    for (auto& e : estados) {
        const auto conteo = conteos.find(e.id);
        // A terminal absent from the counts has 0 pending.
        e.pendientes = conteo == conteos.end() ? 0 : static_cast<int32_t>(conteo->second.pendientes);
        e.ultimoContacto = UltimoContactoCorrecto(dm, e.id);
        if (e.ultimoContacto)
            e.segundosDesdeContacto = std::llround((ahora.Dias() - e.ultimoContacto->Dias()) * 86400.0);
        const bool sinErrores = e.ultimaDescarga && e.marcajesUltimaDescarga >= 0 &&
                                e.errorUltimaDescarga.empty() && e.errorUltimoEnvio.empty();
        // Recent means within three periods in minutes: with periodo 10, up to 1800 seconds. A
        // periodo of zero or less turns the check off.
        const bool reciente = periodo <= 0 || (e.segundosDesdeContacto &&
                                               *e.segundosDesdeContacto <= int64_t{3} * periodo * 60);
        // An inactive terminal always counts as correct.
        e.correcto = !e.activo || (sinErrores && e.ultimoContacto && reciente);
    }
    return estados;
}

} // namespace vts
