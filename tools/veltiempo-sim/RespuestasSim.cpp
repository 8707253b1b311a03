/*
 * Builds the XML answer documents by joining strings: E wraps one escaped value in an element,
 * Documento puts a result fragment inside the operation's root after error "false" and an empty
 * errorMessage, and each public function fills the result for one operation. Only leaf values pass
 * through ws::EscaparTexto; element names and the result fragments handed to Documento go in as
 * they are.
 */
#include "RespuestasSim.h"

#include "Mensajes.h"

namespace vts::sim {
namespace {

// The name is written unescaped, so callers pass fixed element names; only the value is escaped.
std::string E(std::string_view nombre, std::string_view valor) {
    return "<" + std::string(nombre) + ">" + ws::EscaparTexto(valor) + "</" + std::string(nombre) + ">";
}

std::string Documento(std::string_view raiz, const std::string& resultado, bool conResultado) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(raiz) + ">";
    s += E("error", "false") + "<errorMessage></errorMessage>";
    if (conResultado) s += "<result>" + resultado + "</result>";
    return s + "</" + std::string(raiz) + ">\n";
}

} // namespace

// Unlike Documento, it writes no result element, and with conMensaje false no errorMessage element
// at all, so an answer can carry error "true" with nothing to explain it.
std::string RespuestaError(std::string_view raiz, bool conMensaje, std::string_view mensaje) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(raiz) + ">" + E("error", "true");
    if (conMensaje) s += E("errorMessage", mensaje);
    return s + "</" + std::string(raiz) + ">\n";
}

std::string RespuestaEmpresa(std::string_view nombre, bool conResultado) {
    return Documento("getCompanyResult", E("name", nombre), conResultado);
}

std::string RespuestaTerminales(const std::vector<TTerminalSim>& terminales, bool conResultado) {
    std::string r;
    for (const TTerminalSim& t : terminales) {
        r += "<terminal>" + E("code", t.codigo) + E("name", t.nombre) +
             E("active", t.activo ? "true" : "false") + "</terminal>";
    }
    return Documento("getTerminalsResult", r, conResultado);
}

std::string RespuestaMarcajes(const std::vector<TMarcajeRecibido>& marcajes, bool conResultado) {
    std::string r;
    for (const TMarcajeRecibido& m : marcajes) {
        r += "<punch>" + E("id", m.id) + E("personId", m.personId) + E("punchType", m.punchType) +
             E("date", m.fecha) + E("time", m.hora) + E("errorMessage", m.veredicto) + "</punch>";
    }
    return Documento("savePunchesResult", r, conResultado);
}

std::string RespuestaVersion(std::string_view version, bool conResultado) {
    return Documento("getVersionResult", E("velTiempoSync", version), conResultado);
}

} // namespace vts::sim
