// The daemon as a service manager runs it: timer-driven runs against an emulated terminal on
// loopback, with the service out of reach, until SIGTERM ends it after the current run.
#include "EmuladorAnviz.h"
#include "EmuladorPrueba.h"
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

class CliDaemon : public vts::test::TPruebaCli {
  protected:
    void SetUp() override {
        CrearTerminal("S", "IP", vts::test::DireccionLocal(emulador->Puerto()));
        ServicioInalcanzable();
    }
    vts::anviz::TEmuladorEnHilo emulador{vts::test::OpcionesEmulador(40)};
};

} // namespace

TEST_F(CliDaemon, TimedRunsDownloadThePunchesOnceAndSigtermEndsIt) {
    vts::test::TProcesoHijo daemon(vts::test::ProgramaDeLaConstruccion("veltiemposync-cli"),
                                   {"--database", bd, "daemon", "--period-ms", "20"});
    ASSERT_TRUE(daemon.LeerHasta("sincroniza cada 20 ms")) << daemon.Salida();
    // No --now: every run is the timer's. A run starts only after the previous one has ended, so the
    // second start proves a whole timed run and a re-armed timer.
    ASSERT_TRUE(daemon.LeerHasta("SINCRONIZANDO...", 2)) << daemon.Salida();
    daemon.Senal(SIGTERM);
    EXPECT_TRUE(daemon.LeerHasta("Servicio VelTiempoSync detenido.")) << daemon.Salida();
    EXPECT_EQ(daemon.Esperar(), 0) << daemon.Salida();

    EXPECT_EQ(Valor("select count(*) from MARCAJES where ID_TERMINAL = 1"), "40");
    EXPECT_EQ(Valor("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is not null"), "0");
    EXPECT_EQ(Valor("select NUM_MARCAJES_ULTIMO_ENVIO from TERMINALES"), "0");
    EXPECT_NE(Valor("select MENSAJE_ERROR_ULTIMO_ENVIO from TERMINALES"), ""); // the refused service
    EXPECT_NE(Valor("select FECHA_HORA_ULTIMA_DESCARGA from TERMINALES"), "");
    size_t nuevos = 0;
    for (const auto& m : emulador->Marcajes())
        nuevos += m.nuevo;
    EXPECT_EQ(nuevos, 0u);
}

TEST_F(CliDaemon, ThePeriodOptionTakesOnlyAPositiveNumber) {
    for (const char* malo : {"0", "-5", "1.5", "x"}) {
        SCOPED_TRACE(malo);
        const auto r =
            vts::test::Ejecutar("veltiemposync-cli", {"--database", bd, "daemon", "--period-ms", malo});
        EXPECT_EQ(r.codigo, 2);
        EXPECT_NE(r.errores.find("--period-ms admite un número positivo de milisegundos"), std::string::npos)
            << r.errores;
    }
}
