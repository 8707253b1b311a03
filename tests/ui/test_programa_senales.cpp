// The desktop program as a process: SIGTERM or SIGINT while a run waits for the service ends it at
// the run's next safe point, with exit status 0, every punch stored and still pending, none sent.
#include "BaseDatosPrueba.h"
#include "EmuladorAnviz.h"
#include "EmuladorPrueba.h"
#include "General.h"
#include "Proceso.h"
#include "ProteccionSecretos.h"
#include "Simulador.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace vts;

namespace {

class ProgramaSenales : public ::testing::TestWithParam<int> {};

TEST_P(ProgramaSenales, ASignalDuringARunEndsTheProgramCleanly) {
    test::TBaseDatosPrueba bd;
    bd.ConectarYAbrir();
    anviz::TEmuladorEnHilo terminal(test::OpcionesEmulador(250, 3));
    sim::TConfigSimulador config;
    config.salidaCertificado = (bd.Carpeta() / "sim.pem").string();
    config.empresas = {{"EMP1", "ctrl1", "ACME Relojes"}};
    config.retardoMs = 3600 * 1000; // every answer held: the run waits inside its first upload
    sim::TSimuladorVelTiempo servicio(config);
    const int puerto = servicio.Iniciar();

    auto& dm = bd.dm();
    bd.CrearTerminalIP("T-ENT", 3, test::DireccionLocal(terminal->Puerto()));
    bd.GuardarEmpresa();
    // The day's version check counts as done: the program asks the service nothing before its run.
    GuardarConfiguracion(dm, kFechaUltimaComprobacionVersion, "99999999");
    // One process at a time on the store's file: the program attaches it alone.
    dm.Desconectar();
    std::ofstream(bd.Carpeta() / "VelTiempoSync.ini")
        << "[BaseDatos]\nRuta=" << bd.RutaBD().string()
        << "\n[ServicioWeb]\nFicheroCAExtra=" << config.salidaCertificado
        << "\nConectarA=localhost:443:127.0.0.1:" << puerto << "\n";
    auto envios = [&] {
        const auto peticiones = servicio.Peticiones();
        return std::count_if(peticiones.begin(), peticiones.end(), [](const sim::TPeticionRegistrada& p) {
            return p.ruta.ends_with("savePunches.php");
        });
    };
    {
        test::TVariableEntorno ajustes{"VELTIEMPOSYNC_CONFIG", bd.Carpeta().Ruta().c_str()};
        test::TVariableEntorno clave{kVariableFicheroClave, bd.FicheroClave().c_str()};
        test::TProcesoHijo programa(test::ProgramaDeLaConstruccion("VelTiempoSync"), {"--sincronizar"});
        if (!QTest::qWaitFor([&] { return envios() > 0; }, 20000)) {
            programa.Senal(SIGKILL);
            programa.LeerHasta("\x01");
            int nuevos = 0;
            for (const auto& m : terminal->Marcajes())
                nuevos += m.nuevo;
            FAIL() << "no upload began; requests " << servicio.Peticiones().size() << ", new records "
                   << nuevos << "; the program said: " << programa.Salida();
        }
        programa.Senal(GetParam());
        // A bound against a program that does not end, not a timing: it ends within about a second.
        EXPECT_EQ(programa.EsperarFin(20000), 0) << programa.Salida();
    }

    // The held batch was never answered: every punch is stored and still pending, none was sent.
    bd.ConectarYAbrir();
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 250);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 250);
    EXPECT_TRUE(servicio.Marcajes().empty());
    EXPECT_EQ(envios(), 1);
    // Nothing was stored twice.
    EXPECT_EQ(dm.ContarRegistros("select count(*) from (select PERSON_ID, FECHA_HORA from MARCAJES "
                                 "group by PERSON_ID, FECHA_HORA having count(*) > 1)"),
              0);
}

INSTANTIATE_TEST_SUITE_P(SigtermYSigint, ProgramaSenales, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

} // namespace
