// A run started from the window against two emulated terminals and the service simulator: the
// command lock while it lasts, the grid and the notice afterwards, an exit asked for meanwhile.
#include "BloqueoEjecuciones.h"
#include "BuscarMarcajes.h"
#include "ConexionTerminal.h"
#include "DescargarTodosMarcajes.h"
#include "EmuladorAnviz.h"
#include "EmuladorPrueba.h"
#include "General.h"
#include "ModeloTerminales.h"
#include "PruebaDialogos.h"
#include "PruebaVentana.h"
#include "Simulador.h"
#include "Textos.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vts;

namespace {

constexpr const char* kBloqueados[] = {"bSincronizar",         "bConfiguracion",         "bModificarTerminal",
                                       "bSincronizarTerminal", "bBuscarMarcajes",        "bBorrarTerminal",
                                       "bImportarTerminales",  "bDescargarTodosMarcajes"};
constexpr const char* kProgreso[] = {"lbSincronizando", "lbGaugePrincipal", "GaugePrincipal",
                                     "lbGaugeDescarga", "GaugeDescarga",    "lbGaugeEnvio",
                                     "GaugeEnvio"};

class VentanaSincronizacion : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ConfigurarDriverVentana();
        sim::TConfigSimulador config;
        config.terminales = {{"T-ENT", "Entrada"}, {"T-ALM", "Almacén"}};
        config.version = "2099.01.01";
        servicio = test::IniciarServicioVentana(v, config);
        entrada = v.bd.CrearTerminalIP("T-ENT", 1, test::DireccionLocal(entradaEmu->Puerto()));
        almacen = v.bd.CrearTerminalIP("T-ALM", 7, test::DireccionLocal(almacenEmu->Puerto()));
        v.bd.dm().tbTerminales.Refrescar();
        v.Crear();
        v.frm->FormCreate();
        // The day's version check runs on the run object's worker; the simulator names a later
        // version, so the notice tells when it is over (a run asked for meanwhile would follow it).
        ASSERT_TRUE(QTest::qWaitFor([&] { return !v.Control<QLabel>("lbNuevaVersion").isHidden(); }, 30000));
    }
    QString Celda(int32_t id, int columna) {
        auto& m = v.frm->Modelo();
        return m.index(m.FilaDeId(id), columna).data().toString();
    }
    EImagenEstado Imagen(int32_t id, int columna) {
        auto& m = v.frm->Modelo();
        return static_cast<EImagenEstado>(
            m.index(m.FilaDeId(id), columna).data(TModeloTerminales::RolImagen).toInt());
    }

    test::TVentanaPrueba v;
    anviz::TEmuladorEnHilo entradaEmu{test::OpcionesEmulador(130, 1)};
    anviz::TEmuladorEnHilo almacenEmu{test::OpcionesEmulador(250, 7)};
    std::unique_ptr<sim::TSimuladorVelTiempo> servicio;
    int32_t entrada = 0, almacen = 0;
};

} // namespace

TEST_F(VentanaSincronizacion, ARunLocksTheCommandsAndEndsWithBothOutcomesInTheGrid) {
    auto& frm = *v.frm;
    int barrasDuranteEjecucion = 0;
    QObject::connect(&frm.Ejecuciones(), &ui::TEjecuciones::BarraCambiada, &frm, [&] {
        if (frm.Sincronizando()) ++barrasDuranteEjecucion;
    });
    v.Control("bSincronizar").click();
    // The run is on the worker; the window's thread is back at once, with the commands locked.
    ASSERT_TRUE(frm.Sincronizando());
    for (const char* b : kBloqueados)
        EXPECT_FALSE(v.Control<QWidget>(b).isEnabled()) << b;
    for (const char* c : kProgreso)
        EXPECT_FALSE(v.Control<QWidget>(c).isHidden()) << c;
    EXPECT_TRUE(v.Control<QWidget>("bbSalir").isEnabled());
    EXPECT_TRUE(v.Control<QWidget>("bOcultar").isEnabled());
    EXPECT_TRUE(v.Control<QWidget>("dbgTerminales").isEnabled());
    EXPECT_FALSE(v.Temporizador().Habilitado());
    // No way around the disabled buttons opens anything or starts a second run.
    frm.dbgTerminalesDblClick();
    frm.bConfiguracionClick();
    frm.bBuscarMarcajesClick();
    frm.bDescargarTodosMarcajesClick();
    frm.bSincronizarTerminalClick();
    EXPECT_FALSE(frm.Ejecuciones().Iniciar({}, v.valores, v.transporte));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(v.EsperarFinEjecucion());

    EXPECT_GT(barrasDuranteEjecucion, 0);
    EXPECT_TRUE(v.ui.mensajes.empty());
    EXPECT_TRUE(v.ui.errores.empty());
    for (const char* b : kBloqueados)
        EXPECT_TRUE(v.Control<QWidget>(b).isEnabled()) << b;
    for (const char* c : kProgreso)
        EXPECT_TRUE(v.Control<QWidget>(c).isHidden()) << c;
    EXPECT_TRUE(v.Temporizador().Habilitado());

    EXPECT_TRUE(Celda(entrada, TModeloTerminales::ColEstadoDescarga).endsWith(" (130)"));
    EXPECT_TRUE(Celda(almacen, TModeloTerminales::ColEstadoDescarga).endsWith(" (250)"));
    EXPECT_TRUE(Celda(entrada, TModeloTerminales::ColEstadoEnvio).endsWith(" (130)"));
    EXPECT_TRUE(Celda(almacen, TModeloTerminales::ColEstadoEnvio).endsWith(" (250)"));
    for (int32_t t : {entrada, almacen}) {
        EXPECT_EQ(Celda(t, TModeloTerminales::ColPtesEnviar), "0");
        EXPECT_EQ(Imagen(t, TModeloTerminales::ColImgDescarga), EImagenEstado::OK);
        EXPECT_EQ(Imagen(t, TModeloTerminales::ColImgEnvio), EImagenEstado::OK);
    }
    // Each terminal's outcome reached the window.
    ASSERT_EQ(frm.UltimaEjecucion().size(), 2u);
    EXPECT_EQ(frm.UltimaEjecucion()[0].enviados + frm.UltimaEjecucion()[1].enviados, 380);
    EXPECT_EQ(servicio->Marcajes().size(), 380u);
    auto& barra = v.Control<QProgressBar>("GaugePrincipal");
    EXPECT_EQ(barra.value(), barra.maximum());
    // The simulator names a later version: the notice stays.
    EXPECT_FALSE(v.Control<QLabel>("lbNuevaVersion").isHidden());
}

TEST_F(VentanaSincronizacion, AnExitConfirmedDuringARunStopsItAndTakesEffectAfterItsCleanUp) {
    auto& frm = *v.frm;
    QSignalSpy terminada(&frm, &ui::TfrMain::AplicacionTerminada);
    v.Control("bSincronizar").click();
    ASSERT_TRUE(frm.Sincronizando());
    v.ui.respuestas = {true};
    v.Control("bbSalir").click();
    frm.close(); // the close box too: nothing ends while the run goes on
    EXPECT_EQ(terminada.count(), 0);
    EXPECT_TRUE(frm.Sincronizando());
    ASSERT_TRUE(terminada.wait(30000));
    EXPECT_FALSE(frm.Sincronizando());
    // The run stopped at its next safe point: what it stored is kept, sent or still pending. (The
    // window, closing, did not re-read: a commit gives this attachment a snapshot after the run.)
    auto& dm = v.bd.dm();
    dm.ConfirmarEscritura();
    const int32_t guardados = dm.ContarRegistros("select count(*) from MARCAJES");
    EXPECT_LT(guardados, 380);
    EXPECT_EQ(static_cast<std::size_t>(guardados),
              servicio->Marcajes().size() +
                  dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"));
    QCoreApplication::processEvents();
    EXPECT_EQ(terminada.count(), 1);
}

// While the service holds a batch's answer, the window's events run (the run is on the worker) and
// every one of them meets the command lock: no second run starts by any route, and an exit asked
// for then ends the exchange through the stop request and closes only after the run.
TEST_F(VentanaSincronizacion, EventsRunWhileTheServiceHoldsABatchAndMeetTheCommandLock) {
    auto& frm = *v.frm;
    servicio->CambiarConfig([](sim::TConfigSimulador& c) { c.retardoMs = 3600 * 1000; });
    // Bounds a failure of this test; a working exit ends the exchange long before.
    v.entorno->transporte.segundosSinProgreso = 20;
    QSignalSpy terminada(&frm, &ui::TfrMain::AplicacionTerminada);
    auto envios = [&] {
        const auto peticiones = servicio->Peticiones();
        return std::count_if(peticiones.begin(), peticiones.end(), [](const sim::TPeticionRegistrada& p) {
            return p.ruta.ends_with("savePunches.php");
        });
    };
    int barraEnvio = 0, maximoEnvio = 0;
    QObject::connect(&frm.Ejecuciones(), &ui::TEjecuciones::BarraCambiada, &frm, [&](EBarra b, int p, int m) {
        if (b == EBarra::Envio) barraEnvio = p, maximoEnvio = m;
    });
    v.Control("bSincronizar").click();
    // Inside the exchange: the first batch has neither an answer nor a failure yet, and the phase has
    // read the next batch (the last 30 punches) while it waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return envios() > 0 && barraEnvio == 130; }, 30000));
    EXPECT_EQ(maximoEnvio, 130);
    for (const char* b : kBloqueados)
        EXPECT_FALSE(v.Control<QWidget>(b).isEnabled()) << b;
    EXPECT_FALSE(v.Temporizador().Habilitado());
    // Every route to a run: the buttons, the slots behind them, the run object itself.
    QTest::mouseClick(&v.Control("bSincronizar"), Qt::LeftButton);
    QTest::mouseClick(&v.Control("bSincronizarTerminal"), Qt::LeftButton);
    frm.bSincronizarClick();
    frm.bSincronizarTerminalClick();
    EXPECT_FALSE(frm.Ejecuciones().Iniciar({}, v.valores, v.transporte));
    QCoreApplication::processEvents();
    EXPECT_TRUE(frm.Sincronizando());
    EXPECT_EQ(envios(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    v.ui.respuestas = {true};
    v.Control("bbSalir").click();
    frm.close();
    EXPECT_EQ(terminada.count(), 0);
    ASSERT_TRUE(terminada.wait(30000));

    // The held batch was not answered: its punches are still pending, and the run stopped before
    // the next terminal.
    auto& dm = v.bd.dm();
    dm.ConfirmarEscritura();
    EXPECT_TRUE(servicio->Marcajes().empty());
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 130);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 130);
    dm.tbTerminales.Refrescar();
    dm.tbTerminales.Localizar(entrada);
    EXPECT_EQ(dm.tbTerminales.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(),
              "Error connecting VelTiempo (comunicación interrumpida)");
    EXPECT_EQ(terminada.count(), 1);
}

// The exit's question (a real modal box) opened while the service holds an upload's answer: the
// run goes on and ends, every punch delivered, while the box is still open.
TEST_F(VentanaSincronizacion, ARunGoesOnAndEndsWhileAModalQuestionIsOpen) {
    auto& frm = *v.frm;
    servicio->CambiarConfig([](sim::TConfigSimulador& c) { c.retardoMs = 200; });
    auto envios = [&] {
        const auto peticiones = servicio->Peticiones();
        return std::count_if(peticiones.begin(), peticiones.end(), [](const sim::TPeticionRegistrada& p) {
            return p.ruta.ends_with("savePunches.php");
        });
    };
    bool preguntado = false, terminadaConLaPreguntaAbierta = false;
    std::size_t recibidosConLaPreguntaAbierta = 0;
    v.ui.alPreguntar = [&](const std::string&) {
        preguntado = true;
        QMessageBox caja(QMessageBox::Question, QStringLiteral("VelTiempoSync"), QStringLiteral("¿Salir?"),
                         QMessageBox::Yes | QMessageBox::No, &frm);
        QTimer::singleShot(0, &caja, [&] {
            // Inside the box's own modal loop.
            terminadaConLaPreguntaAbierta = caja.isVisible() && v.EsperarFinEjecucion();
            recibidosConLaPreguntaAbierta = servicio->Marcajes().size();
            caja.done(QMessageBox::No);
        });
        caja.exec();
    };
    v.ui.respuestas = {false};
    frm.show();
    v.Control("bSincronizar").click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return envios() > 0; }, 30000));
    ASSERT_TRUE(frm.Sincronizando()); // the first answer is held
    v.Control("bbSalir").click();
    v.ui.alPreguntar = nullptr;
    EXPECT_TRUE(preguntado);
    EXPECT_TRUE(terminadaConLaPreguntaAbierta);
    EXPECT_EQ(recibidosConLaPreguntaAbierta, 380u);
    EXPECT_FALSE(frm.CerrarAplicacion());
    EXPECT_EQ(v.bd.dm().ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 0);
}

// The window's thread during a run: while the run's worker waits for a terminal row that another
// connection holds, the window keeps handling its events and painting, with the commands locked;
// once the row is let go, the run ends and delivers everything. A run that wrote from the window's
// thread would hang it in the click instead.
TEST_F(VentanaSincronizacion, TheWindowRunsWhileTheRunWaitsForARowAnotherConnectionHolds) {
    auto& frm = *v.frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    struct TPintadas : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } pintadas;
    frm.installEventFilter(&pintadas);
    const TParametrosConexion conexion{v.bd.RutaBD().string(), "SYSDBA", ""};
    TdmPrincipal titular, observador;
    titular.Conectar(conexion);
    observador.Conectar(conexion);
    // Another attachment's statement on TERMINALES still running: the worker waiting for the row.
    auto esperando = [&] {
        const int32_t n = observador.ContarRegistros(
            "select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
            "current_connection and MON$SQL_TEXT containing 'TERMINALES'");
        observador.ConfirmarEscritura(); // the monitoring tables are read once per snapshot
        return n > 0;
    };
    {
        TTransaccion retenida(titular);
        EjecutarSQL(titular,
                    "update TERMINALES set DESCRIPCION = DESCRIPCION where ID = " + std::to_string(entrada));
        v.Control("bSincronizar").click();
        ASSERT_TRUE(QTest::qWaitFor(esperando, 30000));
        const int pintadasAntes = pintadas.n;
        frm.update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pintadas.n > pintadasAntes; }, 30000));
        EXPECT_TRUE(frm.Sincronizando());
        EXPECT_FALSE(v.Control<QWidget>("bSincronizar").isEnabled());
        EXPECT_TRUE(esperando());
    } // rolled back: the row is free
    ASSERT_TRUE(v.EsperarFinEjecucion());
    EXPECT_EQ(servicio->Marcajes().size(), 380u);
}

// Every writer of the window goes through the store's run lock: while another process's run holds
// it, "Sincronizar", the single terminal, the full download and the resend each say that a run is
// going and touch nothing; once it is free the resend sends its punch, once.
TEST_F(VentanaSincronizacion, EveryWriterSaysARunIsGoingWhileAnotherProcessHoldsTheStore) {
    test::TCarpetaTemporal bloqueos;
    const test::TVariableEntorno bloqueo("FIREBIRD_LOCK", bloqueos.Ruta().c_str());
    auto& frm = *v.frm;
    auto& dm = v.bd.dm();
    const auto id = std::to_string(entrada);
    EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, "
                    "MENSAJE_ERROR_ENVIO, TIPO_INCIDENCIA) values (gen_id(GEN_MARCAJES, 1), " +
                        id +
                        ", '012', '01/05/2026 10:00:00', '01/05/2026 10:01:00', 'PERSONA NO EXISTE', '0')");
    auto& rejilla = v.Control<QTableView>("dbgTerminales");
    rejilla.setCurrentIndex(frm.Modelo().index(frm.Modelo().FilaDeId(entrada), 0));
    ASSERT_EQ(dm.tbTerminales.Campo("ID").Entero(), entrada);
    const std::string rechazado =
        "select count(*) from MARCAJES where PERSON_ID = '012' and "
        "MENSAJE_ERROR_ENVIO = 'PERSONA NO EXISTE' and FECHA_HORA_ENVIADO is not null";

    // Another process is another open of the lock file.
    const auto fichero = TBloqueoEjecuciones::Fichero(v.valores.RutaBaseDatos);
    const int otroProceso = ::open(fichero.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(otroProceso, 0);
    ASSERT_EQ(::flock(otroProceso, LOCK_EX), 0);
    const std::vector<std::string> enOtroProceso{textos::kSincronizacionEnOtroProceso};

    for (const char* boton : {"bSincronizar", "bSincronizarTerminal"}) {
        SCOPED_TRACE(boton);
        v.ui.mensajes.clear();
        v.Control(boton).click();
        ASSERT_TRUE(v.EsperarFinEjecucion());
        EXPECT_EQ(v.ui.mensajes, enOtroProceso);
    }

    v.ui.mensajes.clear();
    test::AlAbrirse<ui::TfrmDescargarTodosMarcajes>([&](ui::TfrmDescargarTodosMarcajes& d) {
        auto& paneles = *d.findChild<QStackedWidget*>(QStringLiteral("pnPaneles"));
        d.findChild<QAbstractButton*>(QStringLiteral("bDescargar"))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.Descargando(); }, 60000));
        // Nothing started: the dialog is back on its question.
        EXPECT_EQ(paneles.currentWidget()->objectName(), QStringLiteral("gbInicio"));
        d.reject();
    });
    v.Control("bDescargarTodosMarcajes").click();
    EXPECT_EQ(v.ui.mensajes, enOtroProceso);

    auto reenviar = [&] {
        test::AlAbrirse<ui::TfrmBuscarMarcajes>([&](ui::TfrmBuscarMarcajes& d) {
            d.CompletarCuenta();
            d.findChild<QComboBox*>(QStringLiteral("cbEstado"))->setCurrentIndex(3); // "Error"
            d.bBuscarClick();
            d.CompletarCuenta();
            v.ui.respuestas = {true};
            d.bReintentarEnvioClick();
            EXPECT_TRUE(v.EsperarFinEjecucion());
            d.reject();
        });
        v.Control("bBuscarMarcajes").click();
    };
    v.ui.mensajes.clear();
    reenviar();
    EXPECT_EQ(v.ui.mensajes, enOtroProceso);
    dm.ConfirmarEscritura();
    EXPECT_EQ(dm.ContarRegistros(rechazado), 1); // still refused, not made pending
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 1);
    const auto peticiones = servicio->Peticiones();
    EXPECT_TRUE(std::none_of(peticiones.begin(), peticiones.end(), [](const sim::TPeticionRegistrada& p) {
        return p.ruta.ends_with("savePunches.php");
    }));
    // No engine text reached the operator.
    EXPECT_TRUE(v.ui.errores.empty());

    ::close(otroProceso);
    v.ui.mensajes.clear();
    reenviar();
    EXPECT_EQ(v.ui.mensajes,
              std::vector<std::string>{"Reenvío terminado: VelTiempo ha aceptado todos los marcajes."});
    EXPECT_TRUE(v.ui.errores.empty());
    const auto recibidos = servicio->Marcajes();
    EXPECT_EQ(std::count_if(recibidos.begin(), recibidos.end(),
                            [](const sim::TMarcajeRecibido& m) { return m.personId == "012"; }),
              1);
}
