// Request texts must match the service's expectations byte for byte, and hostile values must not
// change their structure.
#include "Mensajes.h"
#include "XML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vts::ws;

namespace {

const std::string kDecl = "<?xml version='1.0' encoding='UTF-8'?>";
const std::string kVer = "<velTiempoSyncVersion>2020.02.21</velTiempoSyncVersion>";

struct TCasoTexto {
    const char* nombre;
    std::string obtenido;
    std::string esperado;
};

TEST(PeticionesTest, TextosExactos) {
    const std::string dosMarcajes = ElementoMarcaje(41, "1001", "0", "2021-03-05", "07:04:09") +
                                    ElementoMarcaje(42, "7", "1", "2021-03-05", "19:30:00");
    const std::vector<TCasoTexto> casos = {
        {"getCompany", PeticionGetCompany("12345", "Ab9x"),
         kDecl + "<getCompanyRequest><companyId>12345</companyId><companyCtrl>Ab9x</companyCtrl>" + kVer +
             "</getCompanyRequest>"},
        {"getTerminals", PeticionGetTerminals("12345", "Ab9x"),
         kDecl + "<getTerminalsRequest><companyId>12345</companyId><companyCtrl>Ab9x</companyCtrl>" + kVer +
             "</getTerminalsRequest>"},
        {"savePunches", PeticionSavePunches("12345", "Ab9x", "T-01", dosMarcajes),
         kDecl + "<savePunchesRequest><companyId>12345</companyId><companyCtrl>Ab9x</companyCtrl>" + kVer +
             "<terminalId><![CDATA[T-01]]></terminalId><punches>" +
             "<punch><id><![CDATA[41]]></id><personId><![CDATA[1001]]></personId>"
             "<punchType><![CDATA[0]]></punchType><date><![CDATA[2021-03-05]]></date>"
             "<time><![CDATA[07:04:09]]></time></punch>"
             "<punch><id><![CDATA[42]]></id><personId><![CDATA[7]]></personId>"
             "<punchType><![CDATA[1]]></punchType><date><![CDATA[2021-03-05]]></date>"
             "<time><![CDATA[19:30:00]]></time></punch>"
             "</punches></savePunchesRequest>"},
        {"savePunches, empty batch", PeticionSavePunches("1", "2", "", ""),
         kDecl + "<savePunchesRequest><companyId>1</companyId><companyCtrl>2</companyCtrl>" + kVer +
             "<terminalId><![CDATA[]]></terminalId><punches></punches></savePunchesRequest>"},
        {"getVersion", PeticionGetVersion(), ""},
        {"company codes escaped", PeticionGetCompany("A&B", "<x>"),
         kDecl + "<getCompanyRequest><companyId>A&amp;B</companyId><companyCtrl>&lt;x&gt;</companyCtrl>" +
             kVer + "</getCompanyRequest>"},
        {"CDATA end split", ElementoMarcaje(1, "a]]>b", "]]]>", "]]>", "x]]"),
         "<punch><id><![CDATA[1]]></id><personId><![CDATA[a]]]]><![CDATA[>b]]></personId>"
         "<punchType><![CDATA[]]]]]><![CDATA[>]]></punchType><date><![CDATA[]]]]><![CDATA[>]]></date>"
         "<time><![CDATA[x]]]]></time></punch>"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.obtenido, c.esperado) << c.nombre;
}

// Whatever a value holds, the service reads back exactly that value in the same place.
TEST(PeticionesTest, ValoresConMarcadoNoCambianLaEstructura) {
    const std::vector<std::string> valores = {
        "</companyId><companyId>9",
        "a&b;c",
        "<![CDATA[x]]>",
        "]]>",
        "]]]]>>",
        "x]]",
        "&amp;",
        "'\"",
        "ñ € 日本",
    };
    for (const std::string& v : valores) {
        const std::string punch = ElementoMarcaje(5, v, v, v, v);
        auto doc = CargarDocumentoXML(PeticionSavePunches(v, v, v, punch));
        EXPECT_EQ(ValorNodoXML(doc, "/savePunchesRequest/companyId"), v);
        EXPECT_EQ(ValorNodoXML(doc, "/savePunchesRequest/companyCtrl"), v);
        EXPECT_EQ(ValorNodoXML(doc, "/savePunchesRequest/terminalId"), v);
        auto lista = ListaNodosXML(doc, "/savePunchesRequest/punches/@punch");
        ASSERT_TRUE(lista.has_value()) << v;
        ASSERT_EQ(lista->size(), 1u) << v;
        for (const char* campo : {"personId", "punchType", "date", "time"}) {
            EXPECT_EQ(ValorNodoXML((*lista)[0], campo), v) << campo;
        }
        // Exactly the three header children, the terminal and the punch list: nothing injected.
        auto hijos = ListaNodosXML(doc, "/savePunchesRequest");
        ASSERT_TRUE(hijos.has_value());
        EXPECT_EQ(hijos->size(), 5u) << v;

        auto docEmpresa = CargarDocumentoXML(PeticionGetCompany(v, v));
        EXPECT_EQ(ValorNodoXML(docEmpresa, "/getCompanyRequest/companyCtrl"), v);
        EXPECT_EQ(ValorNodoXML(docEmpresa, "/getCompanyRequest/velTiempoSyncVersion"), "2020.02.21");
    }
}

TEST(EstadoRespuestaTest, SoloFalseExactoEsCorrecto) {
    struct TCaso {
        const char* xml;
        bool correcto;
        const char* mensaje;
    };
    const TCaso casos[] = {
        {"<r><error>false</error><errorMessage>ignored</errorMessage></r>", true, ""},
        {"<r><error><![CDATA[false]]></error></r>", true, ""},
        {"<r><error>FALSE</error><errorMessage>m</errorMessage></r>", false, "m"},
        {"<r><error> false </error><errorMessage>m</errorMessage></r>", false, "m"},
        {"<r><error>true</error><errorMessage>Empresa no encontrada</errorMessage></r>", false,
         "Empresa no encontrada"},
        {"<r><errorMessage>sin error</errorMessage></r>", false, "sin error"},
        {"<r><error>true</error></r>", false, ""},
        {"<otra><error>false</error></otra>", false, ""},
    };
    for (const TCaso& c : casos) {
        auto doc = CargarDocumentoXML(c.xml);
        TEstadoRespuesta e = LeerEstadoRespuesta(doc, "r");
        EXPECT_EQ(e.correcto, c.correcto) << c.xml;
        EXPECT_EQ(e.mensajeError, c.mensaje) << c.xml;
    }
}

} // namespace
