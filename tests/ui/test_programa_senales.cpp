// The desktop program as a process: SIGTERM or SIGINT while a run waits for the service ends it at
// the run's next safe point, with exit status 0, every punch stored and still pending, none sent.
#include "BaseDatosPrueba.h"
#include "EmuladorAnviz.h"
#include "General.h"
#include "Proceso.h"
#include "ProteccionSecretos.h"
#include "Simulador.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

using namespace vts;

namespace {

class ProgramaSenales : public ::testing::TestWithParam<int> {};

TEST_P(ProgramaSenales, ASignalDuringARunEndsTheProgramCleanly) {
    test::TBaseDatosPrueba bd;
    bd.ConectarYAbrir();
    anviz::TOpcionesEmulador emu;
    emu.idDispositivo = 3;
    emu.generar = 250;
    anviz::TEmuladorEnHilo terminal{emu};
    sim::TConfigSimulador config;
    config.salidaCertificado = (bd.Carpeta() / "sim.pem").string();
    config.empresas = {{"EMP1", "ctrl1", "ACME Relojes"}};
    config.retardoMs = 3600 * 1000; // every answer held: the run waits inside its first upload
    sim::TSimuladorVelTiempo servicio(config);
    const int puerto = servicio.Iniciar();

    auto& dm = bd.dm();
    const int32_t id = bd.CrearTerminal("T-ENT", "S");
    EjecutarSQL(dm, "update TERMINALES set ID_TERMINAL = '3', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = "
                    "'127.0.0.1:" +
                        std::to_string(terminal->Puerto()) + "' where ID = " + std::to_string(id));
    GuardarConfiguracion(dm, kURLBaseWS, "https://localhost/veltiempo/ws/");
    GuardarConfiguracion(dm, kCompanyId, "EMP1");
    GuardarConfiguracion(dm, kCompanyCtrl, "ctrl1");
    // The day's version check counts as done: the program asks the service nothing before its run.
    GuardarConfiguracion(dm, kFechaUltimaComprobacionVersion, "99999999");
    // One process at a time on the store's file: the program attaches it alone.
    dm.Desconectar();
    std::ofstream(bd.Carpeta() / "VelTiempoSync.ini")
        << "[BaseDatos]\nRuta=" << bd.RutaBD().string()
        << "\n[ServicioWeb]\nFicheroCAExtra=" << config.salidaCertificado
        << "\nConectarA=localhost:443:127.0.0.1:" << puerto << "\n";
    setenv("VELTIEMPOSYNC_CONFIG", bd.Carpeta().Ruta().c_str(), 1);
    setenv(kVariableFicheroClave, bd.FicheroClave().c_str(), 1);

    auto envios = [&] {
        const auto peticiones = servicio.Peticiones();
        return std::count_if(peticiones.begin(), peticiones.end(), [](const sim::TPeticionRegistrada& p) {
            return p.ruta.ends_with("savePunches.php");
        });
    };
    {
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
        std::atomic<bool> terminado{false};
        int estado = -2;
        std::thread espera([&] {
            estado = programa.Esperar();
            terminado = true;
        });
        // A bound against a program that does not end, not a timing: it ends within about a second.
        const bool aTiempo = QTest::qWaitFor([&] { return terminado.load(); }, 20000);
        if (!aTiempo) programa.Senal(SIGKILL);
        espera.join();
        EXPECT_TRUE(aTiempo);
        EXPECT_EQ(estado, 0) << programa.Salida();
    }
    unsetenv("VELTIEMPOSYNC_CONFIG");
    unsetenv(kVariableFicheroClave);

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
