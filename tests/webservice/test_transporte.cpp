// The HTTP exchange as the service sees it on the wire, and every way it can fail.
#include "Mensajes.h"
#include "SimuladorPrueba.h"
#include "XML.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace vts;
using namespace vts::ws;

namespace {

std::string Cabecera(const sim::PeticionRegistrada& p, const std::string& nombre) {
    for (const auto& [n, v] : p.cabeceras) {
        if (n == nombre) return v;
    }
    return "<absent>";
}

class TransporteTest : public test::SimuladorPrueba {
  protected:
    void SetUp() override {
        test::SimuladorPrueba::SetUp();
        EstablecerSumideroDiagnostico([this](const std::string& l) { diagnosticos.push_back(l); });
    }
    void TearDown() override { EstablecerSumideroDiagnostico({}); }
    std::vector<std::string> diagnosticos;
};

TEST_F(TransporteTest, SoloHostAgenteYLongitudEnHTTP10) {
    const std::string peticion = PeticionGetCompany("12345", "Ab9x");
    const std::string respuesta = Enviar("getCompany.php", peticion);
    auto doc = CargarDocumentoXML(respuesta);
    EXPECT_EQ(ValorNodoXML(doc, "/getCompanyResult/result/name"), "Empresa de pruebas");

    const auto peticiones = simulador->Peticiones();
    ASSERT_EQ(peticiones.size(), 1u);
    const auto& p = peticiones[0];
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.version, "HTTP/1.0");
    EXPECT_EQ(p.ruta, "/veltiempo/ws/getCompany.php");
    std::set<std::string> nombres;
    for (const auto& [n, v] : p.cabeceras)
        nombres.insert(n);
    EXPECT_EQ(nombres, (std::set<std::string>{"Host", "User-Agent", "Content-Length"}));
    EXPECT_EQ(Cabecera(p, "Host"), "localhost");
    EXPECT_EQ(Cabecera(p, "User-Agent"), "Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101");
    EXPECT_EQ(Cabecera(p, "Content-Length"), std::to_string(peticion.size()));
    EXPECT_EQ(p.cuerpo, peticion);
    EXPECT_TRUE(diagnosticos.empty());
}

TEST_F(TransporteTest, CuerpoVacioSeEnviaComoPOST) {
    auto doc = CargarDocumentoXML(Enviar("getVersion.php", PeticionGetVersion()));
    EXPECT_EQ(ValorNodoXML(doc, "/getVersionResult/result/velTiempoSync"), "2020.02.21");
    const auto p = simulador->Peticiones().at(0);
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(Cabecera(p, "Content-Length"), "0");
    EXPECT_EQ(p.cuerpo, "");
}

// The scheme never decides the port or the security: every form reaches the TLS listener that
// stands behind localhost:443.
TEST_F(TransporteTest, CualquierEsquemaVaPorTLSAl443) {
    struct Caso {
        const char* url;
        const char* ruta;
    };
    const Caso casos[] = {
        {"http://localhost/veltiempo/ws/getVersion.php", "/veltiempo/ws/getVersion.php"},
        {"localhost/veltiempo/ws/getVersion.php", "/veltiempo/ws/getVersion.php"},
        {"HTTPS://localhost/veltiempo/ws/getVersion.php", "/veltiempo/ws/getVersion.php"},
        {"hTTp://localhost/veltiempo/ws/getVersion.php?x=1", "/veltiempo/ws/getVersion.php?x=1"},
        {"https://localhost", "/"},
        {"https://localhost/", "/"},
        {"localhost", "/"},
    };
    for (const Caso& c : casos) {
        const std::size_t antes = simulador->Peticiones().size();
        EnviarPeticionHTTP(c.url, "", opciones);
        const auto peticiones = simulador->Peticiones();
        ASSERT_EQ(peticiones.size(), antes + 1) << c.url;
        EXPECT_EQ(peticiones.back().ruta, c.ruta) << c.url;
        EXPECT_EQ(Cabecera(peticiones.back(), "Host"), "localhost") << c.url;
    }
}

TEST(DividirURLTest, HostYRuta) {
    struct Caso {
        const char* url;
        const char* host;
        const char* ruta;
    };
    const Caso casos[] = {
        {"https://h.example/veltiempo/ws/getCompany.php", "h.example", "/veltiempo/ws/getCompany.php"},
        {"h.example/veltiempo/ws/", "h.example", "/veltiempo/ws/"},
        {"https://h.example", "h.example", "/"},
        {"https://h.example:8443/x", "h.example:8443", "/x"},
        {"https://h.example//x", "h.example", "//x"},
        {"ftp://h/x", "ftp:", "//h/x"}, // no "HTTP" prefix: read as "http://" + the whole text
        {"httpd.example/x", "", "/"},
    };
    for (const Caso& c : casos) {
        DestinoHTTP d = DividirURL(c.url);
        EXPECT_EQ(d.host, c.host) << c.url;
        EXPECT_EQ(d.ruta, c.ruta) << c.url;
    }
}

TEST_F(TransporteTest, TodoFalloDaRespuestaVaciaSinFiltrarLaPeticion) {
    const std::string peticion = PeticionGetCompany("12345", "CLAVE-SECRETA");
    struct Caso {
        const char* nombre;
        sim::Fallo fallo;
        std::string url;
        OpcionesTransporte op;
    };
    OpcionesTransporte sinCA = opciones;
    sinCA.ficheroCAExtra.clear();
    OpcionesTransporte otroNombre = opciones;
    otroNombre.conectarA = "otro.example:443:127.0.0.1:" + std::to_string(simulador->Puerto());
    OpcionesTransporte cerrado = opciones;
    const test::PuertoSinEscucha sinEscucha;
    cerrado.conectarA = "localhost:443:127.0.0.1:" + std::to_string(sinEscucha.Numero());
    OpcionesTransporte caInexistente = opciones;
    caInexistente.ficheroCAExtra = (carpeta / "no-such.pem").string();
    const Caso casos[] = {
        {"404", sim::Fallo::Estado404, Url("getCompany.php"), opciones},
        {"500 with XML body", sim::Fallo::Estado500, Url("getCompany.php"), opciones},
        {"unknown path", sim::Fallo::Ninguno, Url("nothing.php"), opciones},
        {"untrusted certificate", sim::Fallo::Ninguno, Url("getCompany.php"), sinCA},
        {"certificate for another name", sim::Fallo::Ninguno,
         "https://otro.example/veltiempo/ws/getCompany.php", otroNombre},
        {"refused connection", sim::Fallo::Ninguno, Url("getCompany.php"), cerrado},
        {"missing CA file", sim::Fallo::Ninguno, Url("getCompany.php"), caInexistente},
        {"host with a port", sim::Fallo::Ninguno, "https://localhost:8443/veltiempo/ws/getCompany.php",
         opciones},
        {"user in host", sim::Fallo::Ninguno, "https://u:CLAVE-SECRETA@localhost/veltiempo/ws/getCompany.php",
         opciones},
        {"blank in path", sim::Fallo::Ninguno, "https://localhost/a b", opciones},
    };
    for (const Caso& c : casos) {
        simulador->CambiarConfig([&](sim::ConfigSimulador& cfg) { cfg.fallo = c.fallo; });
        diagnosticos.clear();
        std::string respuesta = "stale";
        EnviarPeticionHTTP(c.url, peticion, respuesta, c.op);
        EXPECT_EQ(respuesta, "") << c.nombre;
        ASSERT_FALSE(diagnosticos.empty()) << c.nombre;
        for (const std::string& d : diagnosticos) {
            EXPECT_NE(d.find(" Error "), std::string::npos) << d;
            EXPECT_EQ(d.find("CLAVE-SECRETA"), std::string::npos) << d;
        }
    }
    // Only the requests that reached a trusted server are on its log: none of the refused ones.
    for (const auto& p : simulador->Peticiones())
        EXPECT_EQ(Cabecera(p, "Host"), "localhost");
}

// The body is read in pieces of 2000 bytes, each cut at its own first zero byte. The body spans
// several network reads, so pieces that straddle a read boundary are covered too.
TEST_F(TransporteTest, CadaPiezaSeCortaEnSuPrimerCero) {
    std::string cuerpo = std::string(10, 'A') + '\0' + std::string(1989, 'x'); // "A"*10
    cuerpo += std::string(2000, 'B');                                          // whole piece
    cuerpo += '\0' + std::string(1999, 'C');                                   // nothing
    std::string esperado = std::string(10, 'A') + std::string(2000, 'B');
    for (char letra = 'D'; letra < 'D' + 20; ++letra) {
        cuerpo += std::string(100, letra) + '\0' + std::string(1899, 'y');
        esperado += std::string(100, letra);
    }
    cuerpo += "tail"; // a short last piece
    esperado += "tail";
    simulador->CambiarConfig([&](sim::ConfigSimulador& c) {
        c.fallo = sim::Fallo::CuerpoFijo;
        c.cuerpoFijo = cuerpo;
    });
    EXPECT_EQ(Enviar("getVersion.php", ""), esperado);
}

TEST_F(TransporteTest, RespuestaMayorQueElLimiteFalla) {
    opciones.bytesMaximosRespuesta = 5000;
    for (std::size_t tam : {5000u, 5001u}) {
        simulador->CambiarConfig([&](sim::ConfigSimulador& c) {
            c.fallo = sim::Fallo::CuerpoFijo;
            c.cuerpoFijo = std::string(tam, 'z');
        });
        EXPECT_EQ(Enviar("getVersion.php", "").size(), tam == 5000u ? 5000u : 0u) << tam;
    }
}

TEST_F(TransporteTest, ServidorQueNoContestaSeAbandona) {
    opciones.segundosSinProgreso = 1;
    simulador->CambiarConfig([](sim::ConfigSimulador& c) { c.retardoMs = 2500; });
    EXPECT_EQ(Enviar("getVersion.php", ""), "");
    ASSERT_FALSE(diagnosticos.empty());
    EXPECT_EQ(diagnosticos[0].rfind("HttpSendRequest Error 28 ", 0), 0u) << diagnosticos[0];
}

} // namespace
