/*
 * Builds the service's request texts by plain string concatenation and reads the status part of
 * its answers. Cabecera opens each request with the declaration, the root, the company codes and
 * the version. Each Peticion function then adds its own content, and Cierre closes the same root.
 * Punch elements come from ElementoMarcaje and are spliced unchanged into the savePunches request,
 * so the caller builds them first.
 */
#include "Mensajes.h"

namespace vts::ws {
namespace {

constexpr std::string_view kDeclaracion = "<?xml version='1.0' encoding='UTF-8'?>";

// "]]>" would close the section early; it is split so that "]]" ends one section and ">" opens the next.
std::string Cdata(std::string_view valor) {
    std::string s = "<![CDATA[";
    std::size_t desde = 0;
    // For example, "a]]>b" gives <![CDATA[a]]]]><![CDATA[>b]]>. Each copy stops after the two
    // brackets, and the search resumes at the ">".
    for (std::size_t pos; (pos = valor.find("]]>", desde)) != std::string_view::npos; desde = pos + 2) {
        s.append(valor.substr(desde, pos + 2 - desde));
        s += "]]><![CDATA[";
    }
    s.append(valor.substr(desde));
    s += "]]>";
    return s;
}

// Inserts contenido as is: callers escape it or wrap it in CDATA first.
std::string Elemento(std::string_view nombre, const std::string& contenido) {
    std::string s;
    s.append("<").append(nombre).append(">").append(contenido).append("</").append(nombre).append(">");
    return s;
}

// Declaration, root opened, and the company codes and version shared by three requests.
std::string Cabecera(std::string_view raiz, std::string_view companyId, std::string_view companyCtrl) {
    std::string s(kDeclaracion);
    s.append("<").append(raiz).append(">");
    s += Elemento("companyId", EscaparTexto(companyId));
    s += Elemento("companyCtrl", EscaparTexto(companyCtrl));
    // The version goes in without escaping and without CDATA.
    s += Elemento("velTiempoSyncVersion", std::string(VersionPrograma));
    return s;
}

std::string Cierre(std::string_view raiz) {
    return "</" + std::string(raiz) + ">";
}

} // namespace

// Markup in a company code must neither break the request nor add elements to it.
std::string EscaparTexto(std::string_view valor) {
    std::string s;
    s.reserve(valor.size());
    // Quotes and apostrophes pass unchanged; element text needs no escaping for them.
    for (char c : valor) {
        switch (c) {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        default:
            s += c;
        }
    }
    return s;
}

std::string PeticionGetCompany(std::string_view companyId, std::string_view companyCtrl) {
    return Cabecera("getCompanyRequest", companyId, companyCtrl) + Cierre("getCompanyRequest");
}

std::string PeticionGetTerminals(std::string_view companyId, std::string_view companyCtrl) {
    return Cabecera("getTerminalsRequest", companyId, companyCtrl) + Cierre("getTerminalsRequest");
}

std::string PeticionSavePunches(std::string_view companyId, std::string_view companyCtrl,
                                std::string_view codTerminal, std::string_view marcajes) {
    std::string s = Cabecera("savePunchesRequest", companyId, companyCtrl);
    s += Elemento("terminalId", Cdata(codTerminal));
    s += "<punches>";
    // Appended raw, since these are already punch elements. An empty batch gives an empty punches
    // element.
    s.append(marcajes);
    s += "</punches>";
    s += Cierre("savePunchesRequest");
    return s;
}

std::string PeticionGetVersion() {
    return {};
}

std::string ElementoMarcaje(std::int64_t id, std::string_view personId, std::string_view punchType,
                            std::string_view fecha, std::string_view hora) {
    std::string s = "<punch>";
    // The id goes as decimal text, so 42 becomes <id><![CDATA[42]]></id>.
    s += Elemento("id", Cdata(std::to_string(id)));
    s += Elemento("personId", Cdata(personId));
    s += Elemento("punchType", Cdata(punchType));
    s += Elemento("date", Cdata(fecha));
    s += Elemento("time", Cdata(hora));
    s += "</punch>";
    return s;
}

TEstadoRespuesta LeerEstadoRespuesta(const TDocumentoXML& documento, std::string_view raiz) {
    const std::string base = "/" + std::string(raiz) + "/";
    TEstadoRespuesta estado;
    // Only the exact text "false" counts as carried out. A missing error element or any other
    // value reads as a refusal, and only then is errorMessage read. With raiz "getTerminalsResult"
    // the paths are /getTerminalsResult/error and /getTerminalsResult/errorMessage.
    estado.correcto = ValorNodoXML(documento, base + "error") == "false";
    if (!estado.correcto) estado.mensajeError = ValorNodoXML(documento, base + "errorMessage");
    return estado;
}

} // namespace vts::ws
