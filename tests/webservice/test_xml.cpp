// Reading answers by slash path: which node a path reaches and what text it gives.
#include "TestSupport.h"
#include "XML.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace vts::ws;

namespace {

struct TCasoValor {
    const char* xml;
    const char* ruta;
    std::string esperado;
};

// Each case loads the text and reads one path from the document. The cases show that the leading
// slash is optional and that only the first backslash counts as a separator. A missing step, a
// wrong case, a namespace prefix left out or an empty step gives "". Otherwise the text of the
// first matching element comes back with its whitespace kept, entities decoded, and comments and
// processing instructions dropped, and nested text is joined in document order. A final "@name"
// step reads an attribute.
TEST(ValorNodoXMLTest, RutasDesdeElDocumento) {
    const TCasoValor casos[] = {
        {"<getCompanyResult><error>false</error></getCompanyResult>", "/getCompanyResult/error", "false"},
        {"<getCompanyResult><result/></getCompanyResult>", "/getCompanyResult/error", ""},
        {"<otherResult><error>false</error></otherResult>", "/getCompanyResult/error", ""},
        // no leading slash, or the first backslash standing for one
        {"<r><error>false</error></r>", "r/error", "false"},
        {"<r><error>false</error></r>", "\\r/error", "false"},
        {"<r><error>false</error></r>", "r\\error", "false"},
        {"<r><a><b>x</b></a></r>", "/r\\a\\b", ""}, // only the first backslash is a separator
        {"<r><id><![CDATA[12]]></id></r>", "/r/id", "12"},
        {"<r><error> false </error></r>", "/r/error", " false "},
        {"<r><v>\n  x\n</v></r>", "/r/v", "\n  x\n"},
        {"<r><v>first</v><v>second</v></r>", "/r/v", "first"},
        {"<r><error>false</error></r>", "/r/Error", ""},
        {"<r><v>a<b>b</b>c<d><e>e</e></d></v></r>", "/r/v", "abce"},
        {"<r><v>a<!--comment-->b<?pi data?>c</v></r>", "/r/v", "abc"},
        {"<r><v>&lt;&amp;&#65;</v></r>", "/r/v", "<&A"},
        {"<r><t code=\"A1\" n=\"&amp;x\"/></r>", "/r/t/@code", "A1"},
        {"<r><t code=\"A1\" n=\"&amp;x\"/></r>", "/r/t/@n", "&x"},
        {"<r><t code=\"A1\"/></r>", "/r/t/@missing", ""},
        {"<r><t code=\"A1\"/></r>", "/r/t/@", ""},
        {"<r><t>x</t></r>", "/r//t", ""},
        {"<r><t>x</t></r>", "/r/t/", ""},
        {"<r><t>x</t></r>", "", ""},
        {"<r><t>x</t></r>", "/", ""},
        {"<p:r xmlns:p=\"urn:x\"><p:v>ns</p:v></p:r>", "/p:r/p:v", "ns"},
        {"<p:r xmlns:p=\"urn:x\"><p:v>ns</p:v></p:r>", "/r/v", ""},
    };
    for (const TCasoValor& c : casos) {
        auto doc = CargarDocumentoXML(c.xml);
        EXPECT_EQ(ValorNodoXML(doc, c.ruta), c.esperado) << c.xml << " @ " << c.ruta;
        // The same read is made a second time and must give the same answer, so reading a path
        // leaves the loaded document unchanged.
        EXPECT_EQ(ValorNodoXML(doc, c.ruta), c.esperado) << "second read";
    }
}

TEST(ValorNodoXMLTest, DesdeUnElementoYDesdeNada) {
    auto doc = CargarDocumentoXML(
        "<getCompanyResult><result><name>ACME &amp; Co</name></result></getCompanyResult>");
    // This searches from the document down to an element, and the paths below are then read
    // relative to that element.
    TNodoXML resultado = BuscarNodoXML(doc, "/getCompanyResult/result");
    ASSERT_NE(resultado, nullptr);
    EXPECT_EQ(ValorNodoXML(resultado, "name"), "ACME & Co");
    // From an element, a leading slash is ignored rather than going back to the root: "/name" and
    // "name" both reach the child.
    EXPECT_EQ(ValorNodoXML(resultado, "/name"), "ACME & Co");
    // A null start gives "" from ValorNodoXML and nullptr from BuscarNodoXML instead of failing.
    EXPECT_EQ(ValorNodoXML(nullptr, "name"), "");
    EXPECT_EQ(BuscarNodoXML(nullptr, "name"), nullptr);
    // BuscarNodoXML does not treat "@result" as an attribute or a child, so the search gives
    // nullptr.
    EXPECT_EQ(BuscarNodoXML(doc, "/getCompanyResult/@result"), nullptr);
    EXPECT_EQ(BuscarNodoXML(doc, "/getCompanyResult/result/name/x"), nullptr);
}

TEST(ValorNodoXMLTest, DecodificaLaCodificacionDeclarada) {
    // The Latin-1 byte in the declared ISO-8859-1 document comes back as its two-byte UTF-8 form.
    // A document without a declaration is read as UTF-8 and comes back unchanged.
    auto latin1 = CargarDocumentoXML("<?xml version='1.0' encoding='ISO-8859-1'?><r><n>Espa\xf1"
                                     "a</n></r>");
    EXPECT_EQ(ValorNodoXML(latin1, "/r/n"), "Espa\xc3\xb1"
                                            "a");
    auto utf8 = CargarDocumentoXML("<r><n>Espa\xc3\xb1"
                                   "a</n></r>");
    EXPECT_EQ(ValorNodoXML(utf8, "/r/n"), "Espa\xc3\xb1"
                                          "a");
}

// Answers never carry a document type declaration, and only one can declare entities: every
// form is refused, so nothing is expanded, read from disk or fetched.
TEST(CargarDocumentoXMLTest, DeclaracionDeTipoRechazada) {
    // The file sits in a temporary folder, so the external-entity case would show its text inside
    // the value if that entity were read from disk.
    vts::test::TCarpetaTemporal carpeta;
    const auto secreto = carpeta / "secreto.txt";
    std::ofstream(secreto) << "SECRETO";
    // One 10 KB entity referenced 5,000 times: 50 MB of text from a 25 KB answer.
    std::string cuadratica = "<!DOCTYPE r [<!ENTITY e \"" + std::string(10000, 'x') + "\">]><r><error>";
    // 5,000 references of 10,000 characters each is the 50 MB expansion described above.
    for (int i = 0; i < 5000; ++i)
        cuadratica += "&e;";
    cuadratica += "</error></r>";
    const std::string documentos[] = {
        "<!DOCTYPE r [<!ENTITY e \"entity\">]><r><v>x&e;y</v></r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secreto.string() + "\">]><r><v>[&x;]</v></r>",
        "<!DOCTYPE r SYSTEM \"file://" + (carpeta / "externo.dtd").string() + "\"><r/>",
        "<?xml version=\"1.0\"?><!DOCTYPE r><r/>",
        cuadratica,
    };
    // Each document must throw TErrorXML whose message names the document type declaration. Any
    // other exception type fails the test outright.
    for (const std::string& d : documentos) {
        SCOPED_TRACE(d.substr(0, 80));
        try {
            auto doc = CargarDocumentoXML(d);
            ADD_FAILURE() << "accepted";
        } catch (const TErrorXML& e) {
            EXPECT_NE(std::string(e.what()).find("document type declaration"), std::string::npos) << e.what();
        }
    }
}

TEST(CargarDocumentoXMLTest, TextoMalFormadoFalla) {
    // These are an empty text, whitespace only, plain text, an unclosed tag, mismatched tags, two
    // root elements, an undefined entity, a declaration with no element, and a leading control
    // byte.
    const char* malos[] = {"",
                           " ",
                           "not xml",
                           "<a>",
                           "<a></b>",
                           "<a/><b/>",
                           "<a>&undefined;</a>",
                           "<?xml version='1.0'?>",
                           "\x01<a/>"};
    for (const char* t : malos)
        EXPECT_THROW(CargarDocumentoXML(t), TErrorXML) << "[" << t << "]";
}

TEST(ListaNodosXMLTest, ListasPorRuta) {
    auto tres = CargarDocumentoXML("<getTerminalsResult><result><terminal><code>A</code></terminal>"
                                   "<other/><terminal><code>B</code></terminal>text"
                                   "<terminal><code>C</code></terminal></result></getTerminalsResult>");
    // The "@terminal" step lists only the children named terminal and skips <other/> and the text
    // node, so three codes come back in document order.
    auto lista = ListaNodosXML(tres, "/getTerminalsResult/result/@terminal");
    ASSERT_TRUE(lista.has_value());
    std::vector<std::string> codigos;
    for (TNodoXML t : *lista)
        codigos.push_back(ValorNodoXML(t, "code"));
    EXPECT_EQ(codigos, (std::vector<std::string>{"A", "B", "C"}));
    // Steps after the "@" step mean nothing.
    EXPECT_EQ(ListaNodosXML(tres, "/getTerminalsResult/result/@terminal/x/y")->size(), 3u);
    // Without "@": every child node, text included.
    EXPECT_EQ(ListaNodosXML(tres, "/getTerminalsResult/result")->size(), 5u);

    // When the parent element exists but has no matching children, the result is an empty list
    // rather than nullopt.
    auto vacia = CargarDocumentoXML("<getTerminalsResult><result></result></getTerminalsResult>");
    ASSERT_TRUE(ListaNodosXML(vacia, "/getTerminalsResult/result/@terminal").has_value());
    EXPECT_TRUE(ListaNodosXML(vacia, "/getTerminalsResult/result/@terminal")->empty());

    auto sinResultado = CargarDocumentoXML("<getTerminalsResult><error>false</error></getTerminalsResult>");
    // When the path stops before the "@" step, or is empty, the result is nullopt, and a null
    // start gives nullopt as well.
    EXPECT_FALSE(ListaNodosXML(sinResultado, "/getTerminalsResult/result/@terminal").has_value());
    EXPECT_FALSE(ListaNodosXML(sinResultado, "").has_value());
    EXPECT_FALSE(ListaNodosXML(nullptr, "/@x").has_value());
    EXPECT_FALSE(NodosHijosXML(nullptr, "x").has_value());
}

TEST(ListaNodosXMLTest, ArrobaSonHijosNoAtributos) {
    // ValorNodoXML reads "/r/@a" as the attribute, while ListaNodosXML reads the same path as the
    // two <a> children.
    auto doc = CargarDocumentoXML("<r a=\"attr\"><a>child1</a><b/><a>child2</a></r>");
    EXPECT_EQ(ValorNodoXML(doc, "/r/@a"), "attr");
    auto lista = ListaNodosXML(doc, "/r/@a");
    ASSERT_TRUE(lista.has_value());
    ASSERT_EQ(lista->size(), 2u);
    EXPECT_EQ(TextoNodoXML((*lista)[1]), "child2");
}

// DividirTexto keeps the empty pieces, so n separators always give n+1 pieces: "/" gives two empty
// strings and "" gives one.
TEST(DividirTextoTest, PiezasVaciasIncluidas) {
    struct TCaso {
        const char* texto;
        std::vector<std::string> piezas;
    };
    const TCaso casos[] = {
        {"a//b/", {"a", "", "b", ""}},
        {"", {""}},
        {"/", {"", ""}},
        {"https://host", {"https:", "", "host"}},
        {"abc", {"abc"}},
    };
    for (const TCaso& c : casos)
        EXPECT_EQ(DividirTexto(c.texto, '/'), c.piezas) << c.texto;
}

} // namespace

// The element count bounds the memory of a document of tiny elements, whatever its size in bytes.
TEST(CargarDocumentoXMLTest, ElementosHastaElLimite) {
    // The root plus total-1 <p/> children makes exactly `total` elements. The limit itself loads,
    // and one element more throws.
    for (std::size_t total : {kElementosMaximosXML, kElementosMaximosXML + 1}) {
        SCOPED_TRACE(total);
        std::string texto = "<r>";
        for (std::size_t i = 1; i < total; ++i)
            texto += "<p/>";
        texto += "</r>";
        if (total <= kElementosMaximosXML) {
            EXPECT_EQ(ListaNodosXML(CargarDocumentoXML(texto), "/r/@p")->size(), total - 1);
        } else {
            EXPECT_THROW(CargarDocumentoXML(texto), TErrorXML);
        }
    }
}
