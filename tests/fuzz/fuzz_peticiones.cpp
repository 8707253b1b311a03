// The request builders with arbitrary values: every request must be well-formed XML whose fields
// read back exactly as given, so no value can break a request or add elements to it.
#include "Mensajes.h"
#include "XML.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vts::ws;

namespace {

void Exigir(bool condicion) {
    if (!condicion) std::abort();
}

// Values are characters XML 1.0 can carry: bytes outside them are dropped (the program's values
// are UTF-8 texts from the store and the settings, never control characters).
std::vector<std::string> Campos(const std::uint8_t* datos, std::size_t tam, std::size_t cuantos) {
    std::vector<std::string> campos(1);
    for (std::size_t i = 0; i < tam; ++i) {
        const unsigned char c = datos[i];
        if (c == 0 && campos.size() < cuantos)
            campos.emplace_back();
        else if (c >= 0x20 && c < 0x7F)
            campos.back() += static_cast<char>(c);
    }
    campos.resize(cuantos);
    return campos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
    const auto c = Campos(datos, tam, 7);
    const std::string punch = ElementoMarcaje(tam, c[3], c[4], c[5], c[6]);
    const std::string peticion = PeticionSavePunches(c[0], c[1], c[2], punch + punch);
    TDocumentoXML doc;
    try {
        doc = CargarDocumentoXML(peticion);
    } catch (const TErrorXML&) {
        std::abort(); // a request that is not XML
    }
    TNodoXML raiz = BuscarNodoXML(doc, "/savePunchesRequest");
    Exigir(raiz != nullptr);
    Exigir(ValorNodoXML(raiz, "companyId") == c[0]);
    Exigir(ValorNodoXML(raiz, "companyCtrl") == c[1]);
    Exigir(ValorNodoXML(raiz, "terminalId") == c[2]);
    const auto punches = ListaNodosXML(raiz, "punches/@punch");
    Exigir(punches && punches->size() == 2);
    for (TNodoXML p : *punches) {
        Exigir(ValorNodoXML(p, "id") == std::to_string(tam));
        Exigir(ValorNodoXML(p, "personId") == c[3]);
    }
    const std::string empresa = PeticionGetCompany(c[0], c[1]);
    doc = CargarDocumentoXML(empresa);
    Exigir(ValorNodoXML(doc, "/getCompanyRequest/companyId") == c[0]);
    return 0;
}
