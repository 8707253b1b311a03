// Two machines on one store, each with its own settings (and, for a store on a server, its own
// lock folder): the daemon of one and a `sync` of the other never run at once, so every punch
// reaches the service once, and a holder killed outright lets the other go on at once.
#include "EmuladorAnviz.h"
#include "General.h"
#include "ProcesoEnCurso.h"
#include "PruebaCli.h"
#include "Proceso.h"
#include "Simulador.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>

using namespace vts;
using test::TipoAlmacen;

namespace {

class Maquinas : public ::testing::TestWithParam<TipoAlmacen> {
  protected:
    static anviz::TOpcionesEmulador Generados() {
        anviz::TOpcionesEmulador o;
        o.idDispositivo = 1;
        o.generar = kMarcajes;
        return o;
    }
    static constexpr int kMarcajes = 40;

    void SetUp() override {
        sim::ConfigSimulador config;
        config.salidaCertificado = (carpeta / "sim.pem").string();
        servicio = std::make_unique<sim::SimuladorVelTiempo>(config);
        const int puerto = servicio->Iniciar();
        const auto conexion = bd.Conexion();
        for (const char* nombre : {"maquinaA", "maquinaB"}) {
            const auto dir = carpeta / nombre;
            std::filesystem::create_directories(dir / "bloqueos");
            std::ofstream ini(dir / "VelTiempoSync.ini");
            ini << "[BaseDatos]\nRuta=" << conexion.rutaBaseDatos << "\nUsuario=" << conexion.usuario
                << "\nClave=" << conexion.clave << "\n[ServicioWeb]\nFicheroCAExtra=" << config.salidaCertificado
                << "\nConectarA=localhost:443:127.0.0.1:" << puerto << "\n";
            // Each machine its own lock folder, where the store has none of its own to follow.
            if (bd.Tipo() == TipoAlmacen::Servidor) ini << "[Motor]\nDirectorioBloqueos=" << (dir / "bloqueos").string() << "\n";
        }
        bd.dm().Conectar(conexion);
        EjecutarSQL(bd.dm(), "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, "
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
    }
    void TearDown() override { servicio->Detener(); }

    std::vector<std::string> En(const std::string& maquina, std::vector<std::string> args) {
        args.insert(args.begin(), {"--config", (carpeta / maquina).string()});
        return args;
    }
    test::Resultado Cli(const std::string& maquina, const std::vector<std::string>& args,
                        const std::string& entrada = {}) {
        return test::Ejecutar("veltiemposync-cli", En(maquina, args), entrada);
    }
    std::map<std::string, int> Recibidos() {
        std::map<std::string, int> n;
        for (const auto& m : servicio->Marcajes())
            ++n[m.personId + " " + m.fecha + " " + m.hora];
        return n;
    }

    test::CarpetaTemporal carpeta;
    test::VariableEntorno clave{"XDG_CONFIG_HOME", carpeta.Ruta().c_str()};
    test::BaseDatosPrueba bd{GetParam()};
    std::unique_ptr<sim::SimuladorVelTiempo> servicio;
    anviz::TEmuladorEnHilo terminal{Generados()};
    test::CompuertaTcp compuerta{terminal->Puerto()};
};

} // namespace

TEST_P(Maquinas, WhileTheDaemonOfOneRunsTheOtherWaitsAndGoesOnOnceTheHolderIsKilled) {
    constexpr const char* kEspera = "Hay una sincronización en curso en otro proceso";
    test::ProcesoEnCurso daemon(En("maquinaA", {"daemon", "--now"}));
    ASSERT_TRUE(compuerta.Retener()) << daemon.Errores(); // A's run holds the lock, inside its download
    test::ProcesoEnCurso sync(En("maquinaB", {"sync"}));
    ASSERT_TRUE(sync.Hasta(1, kEspera)) << sync.Errores();
    EXPECT_FALSE(compuerta.OtraEsperando()); // B has not reached the terminal

    // The holder dies with the lock held: B takes it once the store (the kernel for a file, the
    // server for its attachment) has let it go, and runs alone.
    const auto muerte = std::chrono::steady_clock::now();
    daemon.Senal(SIGKILL);
    daemon.Esperar();
    compuerta.Abrir();
    ASSERT_TRUE(sync.Hasta(1, "terminal 1 (T1): descarga 40")) << sync.Errores();
    const auto segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - muerte).count();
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

INSTANTIATE_TEST_SUITE_P(, Maquinas, ::testing::Values(TipoAlmacen::Embebido, TipoAlmacen::Servidor),
                         [](const auto& info) { return test::NombreTipoAlmacen(info.param); });
