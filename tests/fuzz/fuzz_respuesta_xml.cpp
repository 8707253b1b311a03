// Any text as a service answer: parsed by the XML reader and read as a savePunches answer is,
// and as the other answers' lists. Nothing may crash, hang or grow without bound.
#include "Mensajes.h"
#include "XML.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vts::ws;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
    TDocumentoXML doc;
    try {
        doc = CargarDocumentoXML(texto);
    } catch (const TErrorXML&) {
        return 0;
    }
    (void)LeerEstadoRespuesta(doc, "savePunchesResult");
    if (auto punches = ListaNodosXML(doc, "/savePunchesResult/result/@punch"))
        for (TNodoXML p : *punches) {
            (void)ValorNodoXML(p, "id");
            (void)ValorNodoXML(p, "errorMessage");
            (void)NombreNodoXML(p);
        }
    if (auto lista = ListaNodosXML(doc, "/getTerminalsResult/result"))
        for (TNodoXML n : *lista) {
            (void)TextoNodoXML(n);
            (void)NodosHijosXML(n, "terminal");
        }
    (void)ValorNodoXML(doc, "/getCompanyResult/result/@name");
    (void)DividirTexto(ValorNodoXML(doc, "/getVersionResult/result"), '.');
    return 0;
}
