// The HTTP exchange as the service sees it on the wire, and every way it can fail.
#include "Certificado.h"
#include "Diagnostico.h"
#include "Mensajes.h"
#include "SimuladorPrueba.h"
#include "XML.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vts;
using namespace vts::ws;

namespace {

std::string Cabecera(const sim::TPeticionRegistrada& p, const std::string& nombre) {
    for (const auto& [n, v] : p.cabeceras) {
        if (n == nombre) return v;
    }
    return "<absent>";
}

class TransporteTest : public test::TSimuladorPrueba {
  protected:
    void SetUp() override {
        test::TSimuladorPrueba::SetUp();
        nivelAnterior = diag::NivelMinimo();
        diag::FijarNivelMinimo(diag::ENivel::Depuracion);
        sumideroAnterior =
            diag::FijarSumidero([this](diag::ENivel, const std::string& l) { diagnosticos.push_back(l); });
    }
    void TearDown() override {
        diag::FijarSumidero(sumideroAnterior);
        diag::FijarNivelMinimo(nivelAnterior);
    }
    diag::TSumidero sumideroAnterior;
    diag::ENivel nivelAnterior = diag::ENivel::Info;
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

// Each exchange has a connection of its own (HTTP/1.0, no Connection header), but the one after the
// first resumes the TLS session instead of a full handshake, also from another thread. A session
// or a kept trust store is never used under other certificate settings: without the trusted file
// the same server is refused as before, and nothing reaches it.
TEST_F(TransporteTest, LaSiguientePeticionReanudaLaSesionTLSSinRelajarElCertificado) {
    ASSERT_FALSE(Enviar("getVersion.php", PeticionGetVersion()).empty());
    ASSERT_FALSE(Enviar("getVersion.php", PeticionGetVersion()).empty());
    std::thread otro([&] { static_cast<void>(Enviar("getVersion.php", PeticionGetVersion())); });
    otro.join();
    auto peticiones = simulador->Peticiones();
    ASSERT_EQ(peticiones.size(), 3u);
    EXPECT_FALSE(peticiones[0].sesionReanudada);
    EXPECT_TRUE(peticiones[1].sesionReanudada);
    EXPECT_TRUE(peticiones[2].sesionReanudada);
    EXPECT_EQ(simulador->Conexiones(), 3);

    TOpcionesTransporte sinConfianza = opciones;
    sinConfianza.ficheroCAExtra.clear();
    const TRespuestaHTTP r = EnviarPeticionHTTP(Url("getVersion.php"), PeticionGetVersion(), sinConfianza);
    EXPECT_FALSE(r.Correcta());
    EXPECT_NE(r.TextoFallo().find("Exchange: Error 60 "), std::string::npos) << r.TextoFallo();
    EXPECT_EQ(simulador->Peticiones().size(), 3u);
}

// The scheme never decides the port or the security: every form reaches the TLS listener that
// stands behind localhost:443.
TEST_F(TransporteTest, CualquierEsquemaVaPorTLSAl443) {
    struct TCaso {
        const char* url;
        const char* ruta;
    };
    const TCaso casos[] = {
        {"http://localhost/veltiempo/ws/getVersion.php", "/veltiempo/ws/getVersion.php"},
        {"localhost/veltiempo/ws/getVersion.php", "/veltiempo/ws/getVersion.php"},
        {"HTTPS://localhost/veltiempo/ws/getVersion.php", "/veltiempo/ws/getVersion.php"},
        {"hTTp://localhost/veltiempo/ws/getVersion.php?x=1", "/veltiempo/ws/getVersion.php?x=1"},
        {"https://localhost", "/"},
        {"https://localhost/", "/"},
        {"localhost", "/"},
    };
    for (const TCaso& c : casos) {
        const std::size_t antes = simulador->Peticiones().size();
        static_cast<void>(EnviarPeticionHTTP(c.url, "", opciones)); // "/" is not an operation: 404
        const auto peticiones = simulador->Peticiones();
        ASSERT_EQ(peticiones.size(), antes + 1) << c.url;
        EXPECT_EQ(peticiones.back().ruta, c.ruta) << c.url;
        EXPECT_EQ(Cabecera(peticiones.back(), "Host"), "localhost") << c.url;
    }
}

// The base address as a table: what is read from it, or why it is refused (no case may fault).
TEST(DividirURLTest, HostAndPathOrTheReasonForTheRefusal) {
    struct TCaso {
        const char* url;
        const char* host; // nullptr: refused
        const char* ruta; // or a piece of the reason
    };
    const TCaso casos[] = {
        {"https://h.example/veltiempo/ws/getCompany.php", "h.example", "/veltiempo/ws/getCompany.php"},
        {"h.example/veltiempo/ws/", "h.example", "/veltiempo/ws/"},
        {"HTTPS://H.Example/Ws/", "h.example", "/Ws/"},
        {"http://h.example/ws/", "h.example", "/ws/"},
        {"https://h.example", "h.example", "/"},
        {"https://h.example:443/x", "h.example", "/x"},
        {"h.example:443/x", "h.example", "/x"},
        {"https://h.example//x", "h.example", "//x"},
        {"https://127.0.0.3/veltiempo/ws/", "127.0.0.3", "/veltiempo/ws/"},
        {"https://[::1]/ws/", "[::1]", "/ws/"},
        {"httpd.example/x", "httpd.example", "/x"},
        {"http", nullptr, "falta el nombre del servidor"},
        {"HTTPS", nullptr, "falta el nombre del servidor"},
        {"https://", nullptr, "servidor"},
        {"HTTPS:x", nullptr, "falta '//'"},
        {"https:/h.example/x", nullptr, "falta '//'"},
        {"ftp://h/x", nullptr, "https://"},
        {"https://h.example:8443/x", nullptr, "puerto 443"},
        {"https://usuario:clave@h.example/x", nullptr, "usuario"},
        {"https://h.example/x?a=1", "h.example", "/x?a=1"},
        {"https://h.example/x#a", nullptr, "'#'"},
        {"https://h.example/a b", nullptr, "espacios"},
        {"", nullptr, "vacía"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.url);
        std::string motivo;
        const auto d = DividirURL(c.url, &motivo);
        if (c.host) {
            ASSERT_TRUE(d) << motivo;
            EXPECT_EQ(d->host, c.host);
            EXPECT_EQ(d->ruta, c.ruta);
        } else {
            EXPECT_FALSE(d);
            EXPECT_NE(motivo.find(c.ruta), std::string::npos) << motivo;
            // The transport refuses it too, without a fault and without echoing the address.
            const TRespuestaHTTP r = EnviarPeticionHTTP(c.url, "");
            EXPECT_FALSE(r.Correcta());
            EXPECT_NE(r.TextoFallo().find("service address not usable"), std::string::npos) << r.TextoFallo();
        }
    }
}

TEST_F(TransporteTest, TodoFalloDaUnFalloSinFiltrarLaPeticion) {
    const std::string peticion = PeticionGetCompany("12345", "CLAVE-SECRETA");
    struct TCaso {
        const char* nombre;
        sim::EFallo fallo;
        std::string url;
        TOpcionesTransporte op;
    };
    TOpcionesTransporte cerrado = opciones;
    const test::TPuertoSinEscucha sinEscucha;
    cerrado.conectarA = "localhost:443:127.0.0.1:" + std::to_string(sinEscucha.Numero());
    TOpcionesTransporte caInexistente = opciones;
    caInexistente.ficheroCAExtra = (carpeta / "no-such.pem").string();
    const TCaso casos[] = {
        {"404", sim::EFallo::Estado404, Url("getCompany.php"), opciones},
        {"500 with XML body", sim::EFallo::Estado500, Url("getCompany.php"), opciones},
        {"unknown path", sim::EFallo::Ninguno, Url("nothing.php"), opciones},
        {"refused connection", sim::EFallo::Ninguno, Url("getCompany.php"), cerrado},
        {"missing CA file", sim::EFallo::Ninguno, Url("getCompany.php"), caInexistente},
        {"host with a port", sim::EFallo::Ninguno, "https://localhost:8443/veltiempo/ws/getCompany.php",
         opciones},
        {"user in host", sim::EFallo::Ninguno,
         "https://u:CLAVE-SECRETA@localhost/veltiempo/ws/getCompany.php", opciones},
        {"blank in path", sim::EFallo::Ninguno, "https://localhost/a b", opciones},
    };
    for (const TCaso& c : casos) {
        simulador->CambiarConfig([&](sim::TConfigSimulador& cfg) { cfg.fallo = c.fallo; });
        diagnosticos.clear();
        const TRespuestaHTTP respuesta = EnviarPeticionHTTP(c.url, peticion, c.op);
        EXPECT_FALSE(respuesta.Correcta()) << c.nombre;
        EXPECT_EQ(respuesta.Cuerpo(), "") << c.nombre;
        EXPECT_EQ(respuesta.TextoFallo().find("CLAVE-SECRETA"), std::string::npos) << respuesta.TextoFallo();
        ASSERT_FALSE(diagnosticos.empty()) << c.nombre;
        EXPECT_TRUE(diagnosticos.back().ends_with(respuesta.TextoFallo())) << diagnosticos.back();
        for (const std::string& d : diagnosticos) {
            EXPECT_NE(d.find(" Error "), std::string::npos) << d;
            EXPECT_EQ(d.find("CLAVE-SECRETA"), std::string::npos) << d;
        }
    }
}

// A certificate that does not prove the service's identity ends the exchange in the handshake:
// the server never sees a request, so neither the body nor the credential in it left.
TEST_F(TransporteTest, CertificadosNoValidosSeRechazanAntesDeEnviarNada) {
    const std::string peticion = PeticionGetCompany("12345", "CLAVE-SECRETA");
    constexpr long kDia = 24 * 3600;
    struct TCaso {
        const char* nombre;
        std::vector<std::string> nombres;
        long desde, hasta;
        bool confiado; // the certificate is given as an extra trusted CA
        bool aceptado;
    };
    const TCaso casos[] = {
        {"valid and trusted (control)", {"localhost"}, -kDia, 30 * kDia, true, true},
        {"for another host name", {"otro.example"}, -kDia, 30 * kDia, true, false},
        {"self-signed, not trusted", {"localhost"}, -kDia, 30 * kDia, false, false},
        {"expired", {"localhost"}, -30 * kDia, -kDia, true, false},
        {"not yet valid", {"localhost"}, kDia, 30 * kDia, true, false},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const sim::TCredencial credencial = sim::CrearCertificadoAutofirmado(c.nombres, c.desde, c.hasta);
        const auto cert = carpeta / "cert.pem";
        const auto clave = carpeta / "clave.pem";
        std::ofstream(cert, std::ios::trunc) << sim::PemCertificado(credencial.certificado.get());
        std::ofstream(clave, std::ios::trunc) << sim::PemClavePrivada(credencial.clave.get());
        sim::TConfigSimulador config;
        config.ficheroCertificado = cert.string();
        config.ficheroClave = clave.string();
        Arrancar(config);
        TOpcionesTransporte op = opciones;
        op.ficheroCAExtra = c.confiado ? cert.string() : std::string();
        const TRespuestaHTTP r = EnviarPeticionHTTP(Url("getCompany.php"), peticion, op);
        EXPECT_EQ(r.Correcta(), c.aceptado) << r.TextoFallo();
        const auto peticiones = simulador->Peticiones();
        if (c.aceptado) {
            ASSERT_EQ(peticiones.size(), 1u);
            EXPECT_EQ(peticiones[0].cuerpo, peticion);
        } else {
            EXPECT_TRUE(peticiones.empty());
            EXPECT_NE(r.TextoFallo().find("Exchange: Error 60 "), std::string::npos) << r.TextoFallo();
        }
    }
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
    simulador->CambiarConfig([&](sim::TConfigSimulador& c) {
        c.fallo = sim::EFallo::CuerpoFijo;
        c.cuerpoFijo = cuerpo;
    });
    EXPECT_EQ(Enviar("getVersion.php", ""), esperado);
}

TEST_F(TransporteTest, RespuestaMayorQueElLimiteFalla) {
    opciones.bytesMaximosRespuesta = 5000;
    for (std::size_t tam : {5000u, 5001u}) {
        simulador->CambiarConfig([&](sim::TConfigSimulador& c) {
            c.fallo = sim::EFallo::CuerpoFijo;
            c.cuerpoFijo = std::string(tam, 'z');
        });
        EXPECT_EQ(Enviar("getVersion.php", "").size(), tam == 5000u ? 5000u : 0u) << tam;
    }
}

// However slowly the bytes keep coming, the whole exchange has a limit.
TEST_F(TransporteTest, UnaRespuestaPorGoteoSeCortaAlLimiteTotal) {
    opciones.segundosTotales = 1;
    simulador->CambiarConfig([](sim::TConfigSimulador& c) { c.goteoMsPorByte = 50; });
    const TRespuestaHTTP r = EnviarPeticionHTTP(Url("getVersion.php"), "", opciones);
    EXPECT_FALSE(r.Correcta());
    EXPECT_EQ(r.TextoFallo().rfind("Exchange: Error 28 ", 0), 0u) << r.TextoFallo();
}

// A program asked to stop leaves a request that the server holds, without waiting for any limit.
TEST_F(TransporteTest, DetenerTerminaLaPeticionEnCurso) {
    simulador->CambiarConfig([](sim::TConfigSimulador& c) { c.retardoMs = 3600 * 1000; });
    int preguntas = 0;
    opciones.detener = [&] {
        ++preguntas;
        return !simulador->Peticiones().empty(); // the server holds the request now
    };
    const TRespuestaHTTP r = EnviarPeticionHTTP(Url("getVersion.php"), "", opciones);
    EXPECT_FALSE(r.Correcta());
    EXPECT_NE(r.TextoFallo().find("stop requested"), std::string::npos) << r.TextoFallo();
    EXPECT_GT(preguntas, 0);
    EXPECT_EQ(simulador->Peticiones().size(), 1u);
}

TEST_F(TransporteTest, ServidorQueNoContestaSeAbandona) {
    opciones.segundosSinProgreso = 1;
    simulador->CambiarConfig([](sim::TConfigSimulador& c) { c.retardoMs = 2500; });
    EXPECT_EQ(Enviar("getVersion.php", ""), "");
    ASSERT_FALSE(diagnosticos.empty());
    EXPECT_NE(diagnosticos[0].find("Exchange: Error 28 "), std::string::npos) << diagnosticos[0];
}

} // namespace
