// The whole job on loopback: two terminals and the service, import, configure, synchronise. Every
// punch of both terminals reaches the service exactly once and its verdict is stored.
#include "BusquedaMarcajes.h"
#include "ConexionTerminal.h"
#include "EmuladorAnviz.h"
#include "EmuladorPrueba.h"
#include "EstadoTerminales.h"
#include "FalloConfirmacion.h"
#include "ImportacionTerminales.h"
#include "OperacionesPorDefecto.h"
#include "Simulador.h"
#include "SincronizacionPrueba.h"
#include "Sincronizador.h"

#include <gtest/gtest.h>

#include <map>

using namespace vts;

namespace {

// Holds the test database, two emulated terminals with 130 and 250 punches, the simulated service
// and the synchroniser. The second emulator argument matches the ID_TERMINAL given to each row
// below. Members are destroyed in reverse order, so the synchroniser goes before the service and
// the emulators.
struct TInstalacion {
    test::TEntornoSincronizacion e;
    anviz::TEmuladorEnHilo entrada{test::OpcionesEmulador(130, 1)};
    anviz::TEmuladorEnHilo almacen{test::OpcionesEmulador(250, 7)};
    std::unique_ptr<sim::TSimuladorVelTiempo> servicio;
    TAvisoNuevaVersion aviso;
    std::unique_ptr<TSincronizador> s;

    explicit TInstalacion(int fallarEnvioN = 0) {
        TAjustesImplementador ajustes;
        // Connection and reply timeouts are set through ConfigurarDriver before anything connects
        // to an emulator.
        ajustes.msConexionTerminal = 2000;
        ajustes.msRespuestaTerminal = 2000;
        ConfigurarDriver(ajustes);

        sim::TConfigSimulador config;
        config.salidaCertificado = (e.bd.Carpeta() / "sim.pem").string();
        config.empresas = {{"EMP1", "ctrl'1", "ACME Relojes"}};
        config.terminales = {{"T-ENT", "Entrada"}, {"T-ALM", "Almacén"}};
        config.fallarEnvioN = fallarEnvioN;
        servicio = std::make_unique<sim::TSimuladorVelTiempo>(config);
        const int puerto = servicio->Iniciar();
        e.ctx.transporte.ficheroCAExtra = config.salidaCertificado;
        e.ctx.transporte.conectarA = "localhost:443:127.0.0.1:" + std::to_string(puerto);
        e.valores.URLBaseWS = "https://localhost/veltiempo/ws/";
        e.valores.CompanyId = "EMP1";
        e.valores.CompanyCtrl = "ctrl'1";
        // Built last because it takes e.Recursos() after the transport and the values above are
        // filled in.
        s = std::make_unique<TSincronizador>(e.Recursos(), OperacionesPorDefecto(aviso));
    }

    void ImportarYConfigurar() {
        // Queues a yes answer for the question the import puts to the user interface.
        e.ui.respuestas.push_back(true);
        auto r = ImportarTerminales(e.dm(), e.ui, e.valores, e.ctx.transporte, *s);
        // An ASSERT inside this void helper returns only from the helper. The calling test goes on
        // running.
        ASSERT_EQ(r.nuevos, 2);
        auto& tb = e.dm().tbTerminales;
        // Each imported row is given id 1 or 7, pointed at its own emulator's loopback port and
        // activated. Both emulators must already be listening for Puerto() to be useful.
        for (tb.Primero(); !tb.Eof(); tb.Siguiente()) {
            const bool esEntrada = tb.Campo("COD_TERMINAL_VELTIEMPO").Texto() == "T-ENT";
            auto& emulador = esEntrada ? entrada : almacen;
            tb.Editar();
            tb.Asignar("ID_TERMINAL", esEntrada ? "1" : "7");
            tb.Asignar("TIPO_CONEXION", "IP");
            tb.Asignar("DIRECCION_CONEXION", "127.0.0.1:" + std::to_string(emulador->Puerto()));
            tb.Asignar("ACTIVO", "S");
            tb.Post();
        }
    }

    // How many times the service answered each punch id.
    std::map<std::string, int> Recibidos() {
        // Counting per id makes any punch the service received twice show up as a value above 1.
        std::map<std::string, int> n;
        for (const auto& m : servicio->Marcajes())
            ++n[m.id];
        return n;
    }
};

} // namespace

TEST(ExtremoAExtremo, EveryPunchOfBothTerminalsReachesTheServiceExactlyOnce) {
    TInstalacion x;
    x.ImportarYConfigurar();
    x.s->Sincronizar(true);

    auto& dm = x.e.dm();
    // 380 is 130 from the entry terminal plus 250 from the store terminal.
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 380);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 0);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where MENSAJE_ERROR_ENVIO = 'OK'"), 380);
    auto recibidos = x.Recibidos();
    EXPECT_EQ(recibidos.size(), 380u);
    for (const auto& [id, veces] : recibidos)
        EXPECT_EQ(veces, 1) << id;

    auto& tb = dm.tbTerminales;
    for (tb.Primero(); !tb.Eof(); tb.Siguiente()) {
        const int esperados = tb.Campo("COD_TERMINAL_VELTIEMPO").Texto() == "T-ENT" ? 130 : 250;
        EXPECT_EQ(tb.Campo("NUM_MARCAJES_ULTIMA_DESCARGA").Entero(), esperados);
        EXPECT_EQ(tb.Campo("MENSAJE_ERROR_ULTIMA_DESCARGA").Texto(), "");
        EXPECT_EQ(tb.Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), esperados);
        EXPECT_EQ(tb.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), "");
        EXPECT_EQ(tb.Campo("CPTES_ENVIAR").Entero(), 0);
    }
    // No punch left marked new on either emulator means every mark was cleared after storing.
    for (auto* emulador : {&x.entrada, &x.almacen})
        for (const auto& m : (*emulador)->Marcajes())
            EXPECT_FALSE(m.nuevo);
    // The run's own account, one entry per terminal, and the contact a monitor reads.
    ASSERT_EQ(x.s->UltimaEjecucion().size(), 2u);
    for (const auto& r : x.s->UltimaEjecucion()) {
        EXPECT_FALSE(r.Fallido()) << LineaResumen(r);
        EXPECT_EQ(r.pendientes, 0);
        EXPECT_TRUE(UltimoContactoCorrecto(dm, r.id));
    }

    // A second run finds nothing new and sends nothing again.
    x.s->Sincronizar(true);
    // Comparing the whole maps checks that no id was received again and no new id appeared.
    EXPECT_EQ(x.Recibidos(), recibidos);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 380);
}

TEST(ExtremoAExtremo, AFailedBatchIsSentByTheNextRunAndNothingTwice) {
    // With the simulator told to fail a send, the unsent punches are exactly those the service
    // never recorded: received equals 380 minus pending.
    TInstalacion x(/*fallarEnvioN=*/2);
    x.ImportarYConfigurar();
    x.s->Sincronizar(true);
    auto& dm = x.e.dm();
    const int32_t pendientes =
        dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null");
    EXPECT_GT(pendientes, 0);
    EXPECT_EQ(x.Recibidos().size(), static_cast<std::size_t>(380 - pendientes));

    // The second run sends only what was still pending, so every id still appears once.
    x.s->Sincronizar(true);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 0);
    auto recibidos = x.Recibidos();
    EXPECT_EQ(recibidos.size(), 380u);
    for (const auto& [id, veces] : recibidos)
        EXPECT_EQ(veces, 1) << id;
}

TEST(ExtremoAExtremo, ARefusedCommitOfTheServiceVerdictsIsAnErrorAndThePunchesGoAgain) {
    TInstalacion x;
    x.ImportarYConfigurar();
    auto& dm = x.e.dm();
    // Installs the commit-failure mechanism, then selects the commit that stores the service's
    // verdicts as the one refused.
    test::InstalarFalloAlConfirmar(dm);
    test::FallarConfirmaciones(dm, test::EFalloConfirmacion::Enviados);
    x.s->Sincronizar(true);
    // Downloaded and stored, but no verdict could be made durable: nothing reads as sent.
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 380);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 380);
    auto& tb = dm.tbTerminales;
    for (tb.Primero(); !tb.Eof(); tb.Siguiente()) {
        EXPECT_EQ(tb.Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 0);
        EXPECT_EQ(tb.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(),
                  "Error saving data received from VelTiempo");
    }
    const auto primeraVez = x.Recibidos();
    // The first batch of each terminal, and perhaps the second (130 and 250 punches: 30 and 100): it
    // was in flight while the first one's commit was refused, and was abandoned as after a lost
    // answer, before or after the service got it.
    EXPECT_GE(primeraVez.size(), 200u);
    EXPECT_LE(primeraVez.size(), 330u);

    // Lifting the failure lets the next run commit its verdicts.
    test::FallarConfirmaciones(dm, test::EFalloConfirmacion::Ninguno);
    x.s->Sincronizar(true);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 0);
    // The batch whose verdicts were lost goes again under the same ids, so the service can tell.
    const auto recibidos = x.Recibidos();
    EXPECT_EQ(recibidos.size(), 380u);
    for (const auto& [id, veces] : recibidos)
        EXPECT_EQ(veces, primeraVez.count(id) ? 2 : 1) << id;
}

// With the download's commit refused, nothing is stored and every emulator mark stays new. The
// next run therefore downloads and sends all 380.
TEST(ExtremoAExtremo, ARefusedCommitOfTheDownloadClearsNoMark) {
    TInstalacion x;
    x.ImportarYConfigurar();
    auto& dm = x.e.dm();
    test::InstalarFalloAlConfirmar(dm);
    test::FallarConfirmaciones(dm, test::EFalloConfirmacion::Descargados);
    x.s->Sincronizar(true);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 0);
    for (auto* emulador : {&x.entrada, &x.almacen})
        for (const auto& m : (*emulador)->Marcajes())
            EXPECT_TRUE(m.nuevo);

    test::FallarConfirmaciones(dm, test::EFalloConfirmacion::Ninguno);
    x.s->Sincronizar(true);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 380);
    EXPECT_EQ(x.Recibidos().size(), 380u);
}
