// The simulator's behaviour and fault switches as the client sees them, in process and as a program.
#include "Mensajes.h"
#include "SimuladorPrueba.h"
#include "XML.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace vts;
using namespace vts::ws;

namespace {

std::string Lote(const std::vector<std::pair<int, std::string>>& marcajes) {
    std::string s;
    for (const auto& [id, persona] : marcajes)
        s += ElementoMarcaje(id, persona, "0", "2021-03-05", "07:04:09");
    return s;
}

std::vector<std::string> IdsRespondidos(const std::string& respuesta) {
    std::vector<std::string> ids;
    auto doc = CargarDocumentoXML(respuesta);
    const auto lista = ListaNodosXML(doc, "/savePunchesResult/result/@punch");
    for (TNodoXML p : lista.value())
        ids.push_back(ValorNodoXML(p, "id"));
    return ids;
}

std::string LeerFichero(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SimuladorTest : public test::TSimuladorPrueba {
  protected:
    void SetUp() override {
        sim::TConfigSimulador c;
        c.empresas = {{"12345", "Ab9x", "ACME"}};
        c.terminales = {{"T1", "Entrada", true}, {"T2", "Salida", false}};
        c.version = "2020.10.05";
        c.personasRechazadas = {{"666", "Persona no encontrada"}};
        c.ficheroMarcajes = (carpeta / "marcajes.txt").string();
        Arrancar(c);
    }
    std::string GuardarLote(const std::vector<std::pair<int, std::string>>& marcajes) {
        return Enviar("savePunches.php", PeticionSavePunches("12345", "Ab9x", "T1", Lote(marcajes)));
    }
};

TEST_F(SimuladorTest, OperacionesNormales) {
    auto empresa = CargarDocumentoXML(Enviar("getCompany.php", PeticionGetCompany("12345", "Ab9x")));
    EXPECT_TRUE(LeerEstadoRespuesta(empresa, "getCompanyResult").correcto);
    EXPECT_EQ(ValorNodoXML(BuscarNodoXML(empresa, "/getCompanyResult/result"), "name"), "ACME");

    auto mala = CargarDocumentoXML(Enviar("getCompany.php", PeticionGetCompany("12345", "wrong")));
    EXPECT_EQ(LeerEstadoRespuesta(mala, "getCompanyResult").mensajeError, "Empresa no encontrada");

    auto terminales = CargarDocumentoXML(Enviar("getTerminals.php", PeticionGetTerminals("12345", "Ab9x")));
    auto lista = ListaNodosXML(terminales, "/getTerminalsResult/result/@terminal").value();
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(ValorNodoXML(lista[1], "code"), "T2");
    EXPECT_EQ(ValorNodoXML(lista[1], "name"), "Salida");

    auto version = CargarDocumentoXML(Enviar("getVersion.php", ""));
    EXPECT_EQ(ValorNodoXML(version, "/getVersionResult/result/velTiempoSync"), "2020.10.05");

    auto otroTerminal = CargarDocumentoXML(
        Enviar("savePunches.php", PeticionSavePunches("12345", "Ab9x", "T9", Lote({{1, "7"}}))));
    EXPECT_EQ(LeerEstadoRespuesta(otroTerminal, "savePunchesResult").mensajeError, "Terminal no encontrado");
    EXPECT_TRUE(simulador->Marcajes().empty());
}

TEST_F(SimuladorTest, VeredictosYMarcajesOmitidos) {
    simulador->CambiarConfig([](sim::TConfigSimulador& c) { c.omitirCadaK = 2; });
    const std::string respuesta = GuardarLote({{1, "7"}, {2, "7"}, {3, "666"}, {4, "8"}, {5, "8"}});
    EXPECT_EQ(IdsRespondidos(respuesta), (std::vector<std::string>{"1", "3", "5"}));
    auto doc = CargarDocumentoXML(respuesta);
    auto punches = ListaNodosXML(doc, "/savePunchesResult/result/@punch").value();
    EXPECT_EQ(ValorNodoXML(punches[0], "errorMessage"), "OK");
    EXPECT_EQ(ValorNodoXML(punches[1], "errorMessage"), "Persona no encontrada");

    // The omitted ones come again in the next batch: each id is answered exactly once overall.
    simulador->CambiarConfig([](sim::TConfigSimulador& c) { c.omitirCadaK = 0; });
    GuardarLote({{2, "7"}, {4, "8"}});
    EXPECT_EQ(simulador->ConteoPorId(),
              (std::map<std::string, int>{{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}}));
    EXPECT_EQ(LeerFichero(carpeta / "marcajes.txt")
                      .find("T1\t3\t666\t0\t2021-03-05\t07:04:09\tPersona no encontrada\n") !=
                  std::string::npos,
              true);
}

TEST_F(SimuladorTest, FallaElEnesimoEnvio) {
    simulador->CambiarConfig([](sim::TConfigSimulador& c) { c.fallarEnvioN = 2; });
    EXPECT_EQ(IdsRespondidos(GuardarLote({{1, "7"}})), (std::vector<std::string>{"1"}));
    EXPECT_EQ(GuardarLote({{2, "7"}}), "");
    EXPECT_EQ(IdsRespondidos(GuardarLote({{2, "7"}})), (std::vector<std::string>{"2"}));
    EXPECT_EQ(simulador->ConteoPorId(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
}

TEST_F(SimuladorTest, InterruptoresDeFallo) {
    for (const char* fichero : {"getCompany.php", "getTerminals.php", "savePunches.php", "getVersion.php"}) {
        const std::string raiz = std::string(fichero).substr(0, std::string(fichero).find('.')) + "Result";
        const std::map<std::string, std::string> peticiones = {
            {"getCompany.php", PeticionGetCompany("12345", "Ab9x")},
            {"getTerminals.php", PeticionGetTerminals("12345", "Ab9x")},
            {"savePunches.php", PeticionSavePunches("12345", "Ab9x", "T1", Lote({{1, "7"}}))},
            {"getVersion.php", PeticionGetVersion()}};
        const std::string peticion = peticiones.at(fichero);
        auto con = [&](sim::EFallo f) {
            simulador->CambiarConfig([f](sim::TConfigSimulador& c) { c.fallo = f; });
            return Enviar(fichero, peticion);
        };
        EXPECT_EQ(con(sim::EFallo::Estado500), "") << fichero;
        EXPECT_EQ(con(sim::EFallo::Estado404), "") << fichero;
        EXPECT_EQ(con(sim::EFallo::CuerpoVacio), "") << fichero;
        EXPECT_THROW(CargarDocumentoXML(con(sim::EFallo::CuerpoBasura)), TErrorXML) << fichero;

        auto conMensaje = CargarDocumentoXML(con(sim::EFallo::ErrorConMensaje));
        EXPECT_FALSE(LeerEstadoRespuesta(conMensaje, raiz).correcto) << fichero;
        EXPECT_EQ(LeerEstadoRespuesta(conMensaje, raiz).mensajeError, "Error simulado") << fichero;

        auto sinMensaje = CargarDocumentoXML(con(sim::EFallo::ErrorSinMensaje));
        EXPECT_FALSE(LeerEstadoRespuesta(sinMensaje, raiz).correcto) << fichero;
        EXPECT_EQ(LeerEstadoRespuesta(sinMensaje, raiz).mensajeError, "") << fichero;

        auto sinResultado = CargarDocumentoXML(con(sim::EFallo::SinResultado));
        EXPECT_TRUE(LeerEstadoRespuesta(sinResultado, raiz).correcto) << fichero;
        EXPECT_EQ(BuscarNodoXML(sinResultado, "/" + raiz + "/result"), nullptr) << fichero;
    }
    EXPECT_TRUE(simulador->Marcajes().empty());
}

// The program: options, "PORT <n>" on start, the request log and punch file, clean exit on SIGTERM.
TEST(ProgramaSimuladorTest, ArrancaRegistraYTerminaLimpio) {
    test::TCarpetaTemporal carpeta;
    const std::string cert = (carpeta / "c.pem").string(), log = (carpeta / "req.log").string(),
                      punches = (carpeta / "p.txt").string();
    std::vector<std::string> args = {VTS_SIM_EXE,
                                     "--port",
                                     "0",
                                     "--cert-out",
                                     cert,
                                     "--log",
                                     log,
                                     "--punches-out",
                                     punches,
                                     "--company",
                                     "1:2:A:B",
                                     "--terminal",
                                     "T1:Entrada:0",
                                     "--refuse-person",
                                     "7:No existe",
                                     "--omit-every",
                                     "2",
                                     "--version",
                                     "2021.01.01"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, VTS_SIM_EXE, &acciones, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&acciones);
    close(tubo[1]);
    std::string linea;
    char c;
    while (read(tubo[0], &c, 1) == 1 && c != '\n')
        linea += c;
    close(tubo[0]);
    ASSERT_EQ(linea.rfind("PORT ", 0), 0u) << linea;

    TOpcionesTransporte op;
    op.ficheroCAExtra = cert;
    op.conectarA = "localhost:443:127.0.0.1:" + linea.substr(5);
    const std::string base = "https://localhost/veltiempo/ws/";
    auto empresa = CargarDocumentoXML(
        EnviarPeticionHTTP(base + "getCompany.php", PeticionGetCompany("1", "2"), op).Cuerpo());
    EXPECT_EQ(ValorNodoXML(empresa, "/getCompanyResult/result/name"), "A:B");
    auto terminales = CargarDocumentoXML(
        EnviarPeticionHTTP(base + "getTerminals.php", PeticionGetTerminals("1", "2"), op).Cuerpo());
    EXPECT_EQ(ValorNodoXML(terminales, "/getTerminalsResult/result/terminal/active"), "false");
    auto version = CargarDocumentoXML(EnviarPeticionHTTP(base + "getVersion.php", "", op).Cuerpo());
    EXPECT_EQ(ValorNodoXML(version, "/getVersionResult/result/velTiempoSync"), "2021.01.01");
    EXPECT_TRUE(EnviarPeticionHTTP(base + "savePunches.php",
                                   PeticionSavePunches("1", "2", "T1", Lote({{1, "7"}, {2, "7"}, {3, "8"}})),
                                   op)
                    .Correcta());

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
    EXPECT_NE(LeerFichero(log).find("POST /veltiempo/ws/getVersion.php HTTP/1.0\r\n"), std::string::npos);
    EXPECT_EQ(LeerFichero(punches), "T1\t1\t7\t0\t2021-03-05\t07:04:09\tNo existe\n"
                                    "T1\t3\t8\t0\t2021-03-05\t07:04:09\tOK\n");
}

} // namespace
