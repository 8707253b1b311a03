// A run started from the window against two emulated terminals and the service simulator: the
// command lock while it lasts, the grid and the notice afterwards, an exit asked for meanwhile.
#include "ConexionTerminal.h"
#include "EmuladorAnviz.h"
#include "General.h"
#include "ModeloTerminales.h"
#include "PruebaVentana.h"
#include "Simulador.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace vts;

namespace {

anviz::TOpcionesEmulador Terminal(std::uint32_t id, int marcajes) {
    anviz::TOpcionesEmulador o;
    o.idDispositivo = id;
    o.generar = marcajes;
    return o;
}

constexpr const char* kBloqueados[] = {"bSincronizar",         "bConfiguracion",         "bModificarTerminal",
                                       "bSincronizarTerminal", "bBuscarMarcajes",        "bBorrarTerminal",
                                       "bImportarTerminales",  "bDescargarTodosMarcajes"};
constexpr const char* kProgreso[] = {"lbSincronizando", "lbGaugePrincipal", "GaugePrincipal",
                                     "lbGaugeDescarga", "GaugeDescarga",    "lbGaugeEnvio",
                                     "GaugeEnvio"};

class VentanaSincronizacion : public ::testing::Test {
  protected:
    void SetUp() override {
        TAjustesImplementador ajustes;
        ajustes.msConexionTerminal = ajustes.msRespuestaTerminal = 2000;
        ConfigurarDriver(ajustes);
        sim::ConfigSimulador config;
        config.salidaCertificado = (v.bd.Carpeta() / "sim.pem").string();
        config.empresas = {{"EMP1", "ctrl1", "ACME Relojes"}};
        config.terminales = {{"T-ENT", "Entrada"}, {"T-ALM", "Almacén"}};
        config.version = "2099.01.01";
        servicio = std::make_unique<sim::SimuladorVelTiempo>(config);
        const int puerto = servicio->Iniciar();
        v.valores.URLBaseWS = "https://localhost/veltiempo/ws/";
        v.valores.CompanyId = "EMP1";
        v.valores.CompanyCtrl = "ctrl1";
        entrada = Configurar("T-ENT", 1, entradaEmu->Puerto());
        almacen = Configurar("T-ALM", 7, almacenEmu->Puerto());
        v.bd.dm().tbTerminales.Refrescar();
        v.transporte.ficheroCAExtra = config.salidaCertificado;
        v.transporte.conectarA = "localhost:443:127.0.0.1:" + std::to_string(puerto);
        v.Crear();
        v.frm->FormCreate();
    }
    int32_t Configurar(const std::string& codigo, int id, int puerto) {
        const int32_t fila = v.bd.CrearTerminal(codigo, "S");
        EjecutarSQL(v.bd.dm(), "update TERMINALES set ID_TERMINAL = '" + std::to_string(id) +
                                   "', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '127.0.0.1:" +
                                   std::to_string(puerto) + "' where ID = " + std::to_string(fila));
        return fila;
    }
    QString Celda(int32_t id, int columna) {
        auto& m = v.frm->Modelo();
        return m.index(m.FilaDeId(id), columna).data().toString();
    }
    TImagenEstado Imagen(int32_t id, int columna) {
        auto& m = v.frm->Modelo();
        return static_cast<TImagenEstado>(
            m.index(m.FilaDeId(id), columna).data(TModeloTerminales::RolImagen).toInt());
    }

    test::VentanaPrueba v;
    anviz::TEmuladorEnHilo entradaEmu{Terminal(1, 130)};
    anviz::TEmuladorEnHilo almacenEmu{Terminal(7, 250)};
    std::unique_ptr<sim::SimuladorVelTiempo> servicio;
    int32_t entrada = 0, almacen = 0;
};

} // namespace

TEST_F(VentanaSincronizacion, ARunLocksTheCommandsAndEndsWithBothOutcomesInTheGrid) {
    auto& frm = *v.frm;
    int vistasDuranteEjecucion = 0;
    bool dialogoAbierto = false;
    v.ui.alProcesar = [&] {
        if (!frm.Sincronizando()) return;
        ++vistasDuranteEjecucion;
        for (const char* b : kBloqueados)
            EXPECT_FALSE(v.Control<QWidget>(b).isEnabled()) << b;
        for (const char* c : kProgreso)
            EXPECT_FALSE(v.Control<QWidget>(c).isHidden()) << c;
        EXPECT_TRUE(v.Control<QWidget>("bbSalir").isEnabled());
        EXPECT_TRUE(v.Control<QWidget>("bOcultar").isEnabled());
        EXPECT_TRUE(v.Control<QWidget>("dbgTerminales").isEnabled());
        EXPECT_FALSE(v.Temporizador().Habilitado());
        // No way around the disabled buttons opens anything.
        frm.dbgTerminalesDblClick();
        frm.bConfiguracionClick();
        frm.bBuscarMarcajesClick();
        frm.bDescargarTodosMarcajesClick();
        dialogoAbierto = dialogoAbierto || QApplication::activeModalWidget() != nullptr;
    };
    v.Control("bSincronizar").click();
    v.ui.alProcesar = nullptr;

    EXPECT_GT(vistasDuranteEjecucion, 0);
    EXPECT_FALSE(dialogoAbierto);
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
        EXPECT_EQ(Imagen(t, TModeloTerminales::ColImgDescarga), TImagenEstado::OK);
        EXPECT_EQ(Imagen(t, TModeloTerminales::ColImgEnvio), TImagenEstado::OK);
    }
    EXPECT_EQ(servicio->Marcajes().size(), 380u);
    auto& barra = v.Control<QProgressBar>("GaugePrincipal");
    EXPECT_EQ(barra.value(), barra.maximum());
    // The simulator names a later version: the notice shows after the run.
    EXPECT_FALSE(v.Control<QLabel>("lbNuevaVersion").isHidden());
}

TEST_F(VentanaSincronizacion, AnExitConfirmedDuringARunStopsItAndTakesEffectAfterItsCleanUp) {
    auto& frm = *v.frm;
    QSignalSpy terminada(&frm, &ui::TfrMain::AplicacionTerminada);
    bool preguntado = false;
    int terminadaDurante = 0;
    v.ui.alProcesar = [&] {
        if (!frm.Sincronizando()) return;
        if (!preguntado) {
            preguntado = true;
            v.ui.respuestas = {true};
            v.Control("bbSalir").click();
            frm.close(); // the close box too: nothing ends while the run goes on
        }
        QCoreApplication::processEvents();
        terminadaDurante = std::max<int>(terminadaDurante, static_cast<int>(terminada.count()));
    };
    v.Control("bSincronizar").click();
    v.ui.alProcesar = nullptr;
    EXPECT_TRUE(preguntado);
    EXPECT_EQ(terminadaDurante, 0);
    // The run stopped at its next safe point: what it stored is kept, sent or still pending.
    auto& dm = v.bd.dm();
    const int32_t guardados = dm.ContarRegistros("select count(*) from MARCAJES");
    EXPECT_LT(guardados, 380);
    EXPECT_EQ(static_cast<std::size_t>(guardados),
              servicio->Marcajes().size() +
                  dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"));
    EXPECT_FALSE(frm.Sincronizando());
    QCoreApplication::processEvents();
    EXPECT_EQ(terminada.count(), 1);
}

// While the service holds a batch's answer, the window's events still run (the exchange waits on a
// worker) and every one of them meets the command lock: no second run starts by any route, and an
// exit asked for then ends the exchange through the stop request and closes only after the run.
TEST_F(VentanaSincronizacion, EventsRunWhileTheServiceHoldsABatchAndMeetTheCommandLock) {
    auto& frm = *v.frm;
    servicio->CambiarConfig([](sim::ConfigSimulador& c) { c.retardoMs = 3600 * 1000; });
    // Bounds a failure of this test; a working exit ends the exchange long before.
    frm.Sincronizador().Contexto().transporte.segundosSinProgreso = 20;
    QSignalSpy terminada(&frm, &ui::TfrMain::AplicacionTerminada);
    auto envios = [&] {
        const auto peticiones = servicio->Peticiones();
        return std::count_if(peticiones.begin(), peticiones.end(), [](const sim::PeticionRegistrada& p) {
            return p.ruta.ends_with("savePunches.php");
        });
    };
    bool retenido = false;
    int llamadasDurante = 0;
    int terminadaDurante = 0;
    v.ui.alProcesar = [&] {
        if (!frm.Sincronizando()) return;
        QCoreApplication::processEvents();
        terminadaDurante = std::max<int>(terminadaDurante, static_cast<int>(terminada.count()));
        if (envios() == 0) return;
        ++llamadasDurante;
        if (retenido) return;
        retenido = true;
        // Inside the exchange: the first batch has neither an answer nor a failure yet.
        const TBarrasProgreso& barras = frm.Sincronizador().Barras();
        EXPECT_EQ(barras.Posicion(TBarra::Envio), 100);
        EXPECT_EQ(barras.Maximo(TBarra::Envio), 130);
        for (const char* b : kBloqueados)
            EXPECT_FALSE(v.Control<QWidget>(b).isEnabled()) << b;
        EXPECT_FALSE(v.Temporizador().Habilitado());
        const int principal = frm.Sincronizador().Barras().Posicion(TBarra::Principal);
        // Every route to a run: the buttons, the slots behind them, the timer's own command.
        QTest::mouseClick(&v.Control("bSincronizar"), Qt::LeftButton);
        QTest::mouseClick(&v.Control("bSincronizarTerminal"), Qt::LeftButton);
        frm.bSincronizarClick();
        frm.bSincronizarTerminalClick();
        frm.Sincronizador().bSincronizarClick();
        EXPECT_TRUE(frm.Sincronizando());
        EXPECT_EQ(frm.Sincronizador().Barras().Posicion(TBarra::Principal), principal);
        EXPECT_EQ(envios(), 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        v.ui.respuestas = {true};
        v.Control("bbSalir").click();
        frm.close();
    };
    v.Control("bSincronizar").click();
    v.ui.alProcesar = nullptr;

    EXPECT_TRUE(retenido);
    EXPECT_GT(llamadasDurante, 1);
    EXPECT_EQ(terminadaDurante, 0);
    // The held batch was not answered: its punches are still pending, and the run stopped before
    // the next terminal.
    auto& dm = v.bd.dm();
    EXPECT_TRUE(servicio->Marcajes().empty());
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 130);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 130);
    dm.tbTerminales.Localizar(entrada);
    EXPECT_EQ(dm.tbTerminales.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), "Error connecting VelTiempo");
    QCoreApplication::processEvents();
    EXPECT_EQ(terminada.count(), 1);
}
