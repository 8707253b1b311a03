// Two machines on one store, each with its own settings (and, for a store on a server, its own
// lock folder): the daemon of one and a `sync` of the other never run at once, so every punch
// reaches the service once, and a holder killed outright lets the other go on at once.
#include "EmuladorAnviz.h"
#include "General.h"
#include "Proceso.h"
#include "ProcesoEnCurso.h"
#include "PruebaCli.h"
#include "Simulador.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace vts;
using test::ETipoAlmacen;

namespace {

class Maquinas : public ::testing::TestWithParam<ETipoAlmacen> {
  protected:
    static anviz::TOpcionesEmulador Generados() {
        anviz::TOpcionesEmulador o;
        o.idDispositivo = 1;
        o.generar = kMarcajes;
        return o;
    }
    static constexpr int kMarcajes = 40;

    void SetUp() override {
        sim::TConfigSimulador config;
        config.salidaCertificado = (carpeta / "sim.pem").string();
        servicio = std::make_unique<sim::TSimuladorVelTiempo>(config);
        const int puerto = servicio->Iniciar();
        const auto conexion = bd.Conexion();
        for (const char* nombre : {"maquinaA", "maquinaB"}) {
            const auto dir = carpeta / nombre;
            std::filesystem::create_directories(dir / "bloqueos");
            std::ofstream ini(dir / "VelTiempoSync.ini");
            ini << "[BaseDatos]\nRuta=" << conexion.rutaBaseDatos << "\nUsuario=" << conexion.usuario
                << "\nClave=" << conexion.clave
                << "\n[ServicioWeb]\nFicheroCAExtra=" << config.salidaCertificado
                << "\nConectarA=localhost:443:127.0.0.1:" << puerto << "\n";
            // Each machine its own lock folder, where the store has none of its own to follow.
            if (bd.Tipo() == ETipoAlmacen::Servidor)
                ini << "[Motor]\nDirectorioBloqueos=" << (dir / "bloqueos").string() << "\n";
        }
        bd.dm().Conectar(conexion);
        EjecutarSQL(bd.dm(),
                    "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, "
                    "TIPO_TERMINAL, ID_TERMINAL, TIPO_CONEXION, DIRECCION_CONEXION) values (1, 'T1', "
                    "'Entrada', 'S', 'ANVIZ', '1', 'IP', " +
                        Entrecomillar(compuerta.Direccion()) + ")");
        bd.dm().Desconectar();
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"settings", "set", "URL_VELTIEMPO_BASE_WS", "https://localhost/veltiempo/ws/"},
                 {"settings", "set", "companyId", "EMP1"}}) {
            const auto r = Cli("maquinaA", args);
            ASSERT_EQ(r.codigo, 0) << r.errores;
        }
        const auto r = Cli("maquinaA", {"settings", "set", "companyCtrl", "-"}, "ctrl1\n");
        ASSERT_EQ(r.codigo, 0) << r.errores;
        // One installation's secret on every machine: the key file travels with the settings.
        std::filesystem::copy_file(carpeta / "maquinaA" / "secretos.key",
                                   carpeta / "maquinaB" / "secretos.key");
    }
    void TearDown() override { servicio->Detener(); }

    std::vector<std::string> En(const std::string& maquina, std::vector<std::string> args) {
        args.insert(args.begin(), {"--config", (carpeta / maquina).string()});
        return args;
    }
    test::TResultadoProceso Cli(const std::string& maquina, const std::vector<std::string>& args,
                                const std::string& entrada = {}) {
        return test::Ejecutar("veltiemposync-cli", En(maquina, args), entrada);
    }
    std::map<std::string, int> Recibidos() {
        std::map<std::string, int> n;
        for (const auto& m : servicio->Marcajes())
            ++n[m.personId + " " + m.fecha + " " + m.hora];
        return n;
    }

    test::TCarpetaTemporal carpeta;
    test::TVariableEntorno clave{"XDG_CONFIG_HOME", carpeta.Ruta().c_str()};
    test::TBaseDatosPrueba bd{GetParam()};
    std::unique_ptr<sim::TSimuladorVelTiempo> servicio;
    anviz::TEmuladorEnHilo terminal{Generados()};
    test::TCompuertaTcp compuerta{terminal->Puerto()};
};

} // namespace

TEST_P(Maquinas, WhileTheDaemonOfOneRunsTheOtherWaitsAndGoesOnOnceTheHolderIsKilled) {
    constexpr const char* kEspera = "Hay una sincronización en curso en otro proceso";
    test::TProcesoEnCurso daemon(En("maquinaA", {"daemon", "--now"}));
    ASSERT_TRUE(compuerta.Retener()) << daemon.Errores(); // A's run holds the lock, inside its download
    test::TProcesoEnCurso sync(En("maquinaB", {"sync"}));
    ASSERT_TRUE(sync.Hasta(1, kEspera)) << sync.Errores();
    EXPECT_FALSE(compuerta.OtraEsperando()); // B has not reached the terminal

    // The holder dies with the lock held: B takes it once the store (the kernel for a file, the
    // server for its attachment) has let it go, and runs alone.
    const auto muerte = std::chrono::steady_clock::now();
    daemon.Senal(SIGKILL);
    daemon.Esperar();
    compuerta.Abrir();
    ASSERT_TRUE(sync.Hasta(1, "terminal 1 (T1): descarga 40")) << sync.Errores();
    const auto segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - muerte).count();
    EXPECT_EQ(sync.Esperar(), 0) << sync.Errores();
    // The bound the service guide states; the run itself is a fraction of it.
    EXPECT_LT(segundos, 10.0);
    RecordProperty("segundos_hasta_seguir", std::to_string(segundos));

    // A's next run comes after B's: it finds nothing new, and nothing reached the service twice.
    const auto r = Cli("maquinaA", {"sync"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.errores.find("terminal 1 (T1): descarga 0"), std::string::npos) << r.errores;
    const auto recibidos = Recibidos();
    EXPECT_EQ(recibidos.size(), static_cast<std::size_t>(kMarcajes));
    for (const auto& [clave, veces] : recibidos)
        EXPECT_EQ(veces, 1) << clave;
}

INSTANTIATE_TEST_SUITE_P(, Maquinas, ::testing::Values(ETipoAlmacen::Embebido, ETipoAlmacen::Servidor),
                         [](const auto& info) { return test::NombreTipoAlmacen(info.param); });

// An office machine set up against a store on the server: the administrator creates the store with
// init-db (the administrator's password from the environment), which grants the program's user its
// rights and says so; db-user keeps that user's password protected in the settings, never in clear;
// the program then works as that user.
TEST(MaquinaOficina, InitDbOnTheServerGrantsTheProgramsUserAndDbUserKeepsItsPasswordProtected) {
    const auto& servidor = test::Servidor();
    test::TCarpetaTemporal carpeta;
    test::TVariableEntorno clave{"XDG_CONFIG_HOME", carpeta.Ruta().c_str()};
    const auto fichero = servidor.datos / ("oficina-" + std::to_string(::getpid()) + ".gdb");
    const std::string direccion =
        "inet://127.0.0.1:" + std::to_string(servidor.puerto) + "/" + fichero.string();
    std::ofstream(carpeta / "VelTiempoSync.ini") << "[BaseDatos]\nRuta=" << direccion << "\n";
    const std::vector<std::string> config{"--config", carpeta.Ruta().string()};
    auto cli = [&](std::vector<std::string> args, const std::string& entrada = {}) {
        args.insert(args.begin(), config.begin(), config.end());
        return test::Ejecutar("veltiemposync-cli", args, entrada);
    };

    auto r = cli({"db-user", servidor.usuario}, servidor.clave + "\n");
    ASSERT_EQ(r.codigo, 0) << r.errores;
    std::stringstream ini;
    ini << std::ifstream(carpeta / "VelTiempoSync.ini").rdbuf();
    EXPECT_EQ(ini.str().find(servidor.clave), std::string::npos) << ini.str();
    EXPECT_NE(ini.str().find("Usuario=" + servidor.usuario), std::string::npos) << ini.str();

    r = cli({"init-db"});
    EXPECT_EQ(r.codigo, 1); // the administrator's password is missing
    EXPECT_NE(r.errores.find("ISC_PASSWORD"), std::string::npos) << r.errores;
    {
        test::TVariableEntorno admin{"ISC_USER", servidor.admin.c_str()};
        test::TVariableEntorno claveAdmin{"ISC_PASSWORD", servidor.claveAdmin.c_str()};
        r = cli({"init-db"});
    }
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("GRANT SELECT, INSERT, UPDATE, DELETE ON TABLE \"MARCAJES\" TO USER \"" +
                            servidor.usuario + "\""),
              std::string::npos)
        << r.salida;
    EXPECT_NE(r.salida.find("CREATE USER \"" + servidor.usuario + "\""), std::string::npos) << r.salida;

    // The program's user works on it, and the state of the terminals reads through the server.
    r = cli({"settings", "set", "companyId", "EMP9"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    r = cli({"settings", "get", "companyId"});
    EXPECT_EQ(r.salida, "EMP9\n") << r.errores;
    r = cli({"status", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    std::filesystem::remove(fichero);
}

// An office machine whose set-up lacks something is told what, never to create a store that is
// already on the server: a password the server refuses, a store whose owner gave the program's user
// no rights, a server that cannot be reached.
TEST(MaquinaOficina, AStoreOnTheServerThatCannotBeUsedSaysWhatIsMissing) {
    const auto& servidor = test::Servidor();
    const auto fichero = servidor.datos / ("sin-permisos-" + std::to_string(::getpid()) + ".gdb");
    test::CopiarAlmacenNuevo(fichero); // its owner grants nothing
    test::TBaseDatosPrueba concedida{ETipoAlmacen::Servidor};
    // A loopback port nobody listens on: bound, read and let go.
    const int cerrado = [] {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof a;
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo);
        ::close(s);
        return static_cast<int>(ntohs(a.sin_port));
    }();
    struct TCaso {
        const char* nombre;
        std::string ruta, clave, dice;
    };
    const std::vector<TCaso> casos{
        {"wrong password", concedida.RutaBD().string(), "otra", "db-user USUARIO"},
        {"no rights", servidor.Direccion(fichero), servidor.clave, "no tiene permiso"},
        {"no server", "127.0.0.1/" + std::to_string(cerrado) + ":" + fichero.string(), servidor.clave,
         "no se llega al servidor"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        test::TCarpetaTemporal carpeta;
        std::ofstream(carpeta / "VelTiempoSync.ini") << "[BaseDatos]\nRuta=" << c.ruta << "\n";
        auto r = test::Ejecutar("veltiemposync-cli",
                                {"--config", carpeta.Ruta().string(), "db-user", servidor.usuario},
                                c.clave + "\n");
        ASSERT_EQ(r.codigo, 0) << r.errores;
        r = test::Ejecutar("veltiemposync-cli", {"--config", carpeta.Ruta().string(), "terminals"});
        EXPECT_EQ(r.codigo, 1);
        EXPECT_NE(r.errores.find(c.dice), std::string::npos) << r.errores;
        EXPECT_EQ(r.errores.find("init-db\n"), std::string::npos) << r.errores;
    }
    std::filesystem::remove(fichero);
}
