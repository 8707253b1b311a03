#pragma once
// Request texts of the four service operations and the common reading of their answers. Every
// request is one line: the declaration directly followed by the root element, nothing between tags.
#include "Version.h"
#include "XML.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vts::ws {

// This program's version, sent in every request and compared by the version check.
inline constexpr std::string_view VersionPrograma = kVersionPrograma;

// Operation files, appended to the base URL of the service.
inline constexpr std::string_view FicheroGetCompany = "getCompany.php";
inline constexpr std::string_view FicheroGetTerminals = "getTerminals.php";
inline constexpr std::string_view FicheroSavePunches = "savePunches.php";
inline constexpr std::string_view FicheroGetVersion = "getVersion.php";

// Text content with "&", "<" and ">" escaped, so a value can neither break an XML text nor add
// elements to it.
std::string EscaparTexto(std::string_view valor);

// Company codes go bare between their tags ("&", "<", ">" escaped); every other value goes in a
// CDATA section (a "]]>" inside it split across two sections). Plain values are sent unchanged.
std::string PeticionGetCompany(std::string_view companyId, std::string_view companyCtrl);
std::string PeticionGetTerminals(std::string_view companyId, std::string_view companyCtrl);
std::string PeticionSavePunches(std::string_view companyId, std::string_view companyCtrl,
                                std::string_view codTerminal, std::string_view marcajes);
// The version query has an empty body.
std::string PeticionGetVersion();

// One punch element of a savePunches batch. `fecha` is "yyyy-mm-dd" and `hora` "hh:nn:ss", already
// formatted by the caller.
std::string ElementoMarcaje(std::int64_t id, std::string_view personId, std::string_view punchType,
                            std::string_view fecha, std::string_view hora);

// The answer convention: the root's error child holding exactly "false" means carried out;
// otherwise errorMessage (possibly empty) explains the refusal.
struct TEstadoRespuesta {
    bool correcto = false;
    std::string mensajeError;
};
// `raiz` is the answer's root element name, e.g. "savePunchesResult".
TEstadoRespuesta LeerEstadoRespuesta(const TDocumentoXML& documento, std::string_view raiz);

} // namespace vts::ws
