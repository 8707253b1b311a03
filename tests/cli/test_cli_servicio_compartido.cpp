// One store used by several programs at once, as on a server: the daemon keeps the store open
// while an administrator reads and writes it from the command line, a reader never sees half of a
// run's download, and two runs on the same store never overlap.
#include "EmuladorAnviz.h"
#include "EmuladorPrueba.h"
#include "ProcesoEnCurso.h"
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::TCompuertaTcp;
using vts::test::TProcesoEnCurso;
using vts::test::TResultadoProceso;

namespace {

class CliServicioCompartido : public vts::test::TPruebaCli {
  protected:
    void SetUp() override {
        // Set up before any program of the build opens the store.
        CrearTerminal("N");
        ServicioInalcanzable();
    }
    std::vector<std::string> ConBD(std::vector<std::string> args) {
        args.insert(args.begin(), {"--database", bd});
        return args;
    }
    // The number of stored punches as another program sees it now.
    int Marcajes() {
        TResultadoProceso r = Cli({"punches", "1", "--estado", "todos", "--json"});
        EXPECT_EQ(r.codigo, 0) << r.errores;
        const auto p = r.salida.find("\"count\": ");
        return p == std::string::npos ? -1 : std::stoi(r.salida.substr(p + 9));
    }
    // An emulated terminal behind terminal 1, slow enough that a download spans several readers.
    std::unique_ptr<vts::anviz::TEmuladorEnHilo> Terminal(int marcajes, int msRetardo) {
        vts::anviz::TOpcionesEmulador o;
        o.generar = marcajes;
        o.fallos.msRetardo = msRetardo;
        auto e = std::make_unique<vts::anviz::TEmuladorEnHilo>(o);
        Direccion("127.0.0.1:" + std::to_string((*e)->Puerto()));
        return e;
    }
    void Direccion(const std::string& direccion) {
        EXPECT_EQ(Cli({"terminal", "set", "1", "--activo", "S", "--conexion", "IP", "--direccion", direccion})
                      .codigo,
                  0);
    }
};

} // namespace

TEST_F(CliServicioCompartido, WhileTheDaemonHoldsTheStoreOthersReadAndWriteIt) {
    TProcesoEnCurso daemon(ConBD({"daemon"}));
    ASSERT_TRUE(daemon.Hasta(0, "sincroniza cada")) << daemon.Errores(); // the store is open

    TResultadoProceso r = Cli({"terminals", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("\"Entrada\""), std::string::npos) << r.salida;
    EXPECT_EQ(Marcajes(), 0);
    EXPECT_EQ(Cli({"settings", "set", "companyId", "4711"}).codigo, 0);
    r = Cli({"settings", "get", "companyId"});
    EXPECT_EQ(r.salida, "4711\n") << r.errores;
    EXPECT_TRUE(daemon.Vivo());

    daemon.Senal(SIGTERM);
    EXPECT_EQ(daemon.Esperar(), 0) << daemon.Errores();
    EXPECT_NE(daemon.Salida().find("Servicio VelTiempoSync detenido."), std::string::npos);
}

TEST_F(CliServicioCompartido, AReaderSeesADownloadWholeOrNotAtAll) {
    constexpr int kMarcajes = 300;
    auto terminal = Terminal(kMarcajes, 40);
    TProcesoEnCurso run(ConBD({"sync"}));
    // Every look taken while the run goes on finds all of the download or none of it.
    std::vector<int> vistas;
    do {
        vistas.push_back(Marcajes());
    } while (run.Vivo() && vistas.size() < 200);
    run.Esperar();
    EXPECT_EQ(run.Errores().find("Error al conectar con la BD"), std::string::npos) << run.Errores();
    for (int v : vistas)
        EXPECT_TRUE(v == 0 || v == kMarcajes) << v;
    EXPECT_EQ(Marcajes(), kMarcajes);
}

TEST_F(CliServicioCompartido, ARunWaitsForTheRunOfAnotherProcess) {
    constexpr int kMarcajes = 120;
    auto terminal = Terminal(kMarcajes, 5);
    // A run of another process holds the store's run lock.
    const auto fichero = carpeta / "firebird-lock" / "sincronizacion-VelTiempoSync.gdb.lock";
    std::filesystem::create_directories(fichero.parent_path());
    int fd = open(fichero.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    TProcesoEnCurso sync(ConBD({"sync"}));
    TProcesoEnCurso descarga(ConBD({"download", "1"}));
    for (auto* p : {&sync, &descarga}) {
        ASSERT_TRUE(p->Hasta(1, "Hay una sincronización en curso en otro proceso")) << p->Errores();
        EXPECT_TRUE(p->Vivo());
    }
    EXPECT_EQ(Marcajes(), 0); // neither has touched the terminal

    close(fd); // the other run ends: both go, one after the other
    sync.Esperar();
    EXPECT_EQ(descarga.Esperar(), 0) << descarga.Errores();
    EXPECT_EQ(Marcajes(), kMarcajes); // each punch once: the second run found nothing new
    for (const auto& m : (*terminal)->Marcajes())
        EXPECT_FALSE(m.nuevo);
}

// The daemon's runs take the same run lock as `sync`: whichever run started first keeps the
// terminal until it ends, the other says so and waits. A gate in front of the terminal holds the
// first run inside its download for as long as the test looks.
class CliEjecucionesDelDaemon : public CliServicioCompartido {
  protected:
    static constexpr int kMarcajes = 40;
    vts::anviz::TEmuladorEnHilo terminal{vts::test::OpcionesEmulador(kMarcajes)};
    TCompuertaTcp compuerta{terminal->Puerto()};
    void SetUp() override {
        CliServicioCompartido::SetUp();
        Direccion(compuerta.Direccion());
        // The gate holds the first run's request for as long as the test looks, which on a loaded
        // machine under the sanitizers is longer than the default answer time-out: the held run
        // must still be waiting, not failed, when the gate opens.
        std::ofstream(carpeta / "VelTiempoSync.ini", std::ios::app) << "[Terminales]\nMsRespuesta=600000\n";
    }
    static constexpr const char* kEspera = "Hay una sincronización en curso en otro proceso";
};

TEST_F(CliEjecucionesDelDaemon, ASyncStartedByHandWaitsForTheDaemonsRun) {
    TProcesoEnCurso daemon(ConBD({"daemon", "--now"}));
    ASSERT_TRUE(compuerta.Retener()) << daemon.Errores(); // the daemon's run is in its download
    TProcesoEnCurso sync(ConBD({"sync"}));
    ASSERT_TRUE(sync.Hasta(1, kEspera)) << sync.Errores();
    EXPECT_FALSE(compuerta.OtraEsperando()); // the waiting run has not reached the terminal

    compuerta.Abrir();
    sync.Esperar();
    // The daemon's run took every punch; the hand-started one came after it and found none new.
    EXPECT_TRUE(daemon.Hasta(1, "terminal 1 (T1): descarga 40")) << daemon.Errores();
    EXPECT_NE(sync.Errores().find("terminal 1 (T1): descarga 0"), std::string::npos) << sync.Errores();
    EXPECT_EQ(Marcajes(), kMarcajes);
    EXPECT_EQ(daemon.Errores().find(kEspera), std::string::npos);
}

TEST_F(CliEjecucionesDelDaemon, TheDaemonsRunWaitsForASyncStartedByHand) {
    TProcesoEnCurso sync(ConBD({"sync"}));
    ASSERT_TRUE(compuerta.Retener()) << sync.Errores();
    TProcesoEnCurso daemon(ConBD({"daemon", "--now"}));
    ASSERT_TRUE(daemon.Hasta(1, kEspera)) << daemon.Errores();
    EXPECT_FALSE(compuerta.OtraEsperando());

    compuerta.Abrir();
    sync.Esperar();
    EXPECT_NE(sync.Errores().find("terminal 1 (T1): descarga 40"), std::string::npos) << sync.Errores();
    ASSERT_TRUE(daemon.Hasta(1, "terminal 1 (T1): descarga 0")) << daemon.Errores();
    daemon.Senal(SIGTERM);
    EXPECT_EQ(daemon.Esperar(), 0) << daemon.Errores();
    EXPECT_EQ(Marcajes(), kMarcajes);
}

TEST_F(CliEjecucionesDelDaemon, SigtermEndsADaemonWaitingForTheLockWithoutTouchingTheTerminal) {
    TProcesoEnCurso sync(ConBD({"sync"}));
    ASSERT_TRUE(compuerta.Retener()) << sync.Errores();
    TProcesoEnCurso daemon(ConBD({"daemon", "--now"}));
    ASSERT_TRUE(daemon.Hasta(1, kEspera)) << daemon.Errores();
    daemon.Senal(SIGTERM);
    ASSERT_TRUE(daemon.Hasta(0, "Servicio VelTiempoSync detenido.")) << daemon.Salida();
    EXPECT_EQ(daemon.Esperar(), 0) << daemon.Errores();
    EXPECT_FALSE(compuerta.OtraEsperando());
    EXPECT_EQ(daemon.Errores().find("terminal 1 (T1)"), std::string::npos) << daemon.Errores();

    compuerta.Abrir();
    sync.Esperar();
    EXPECT_EQ(Marcajes(), kMarcajes) << sync.Errores();
}
