// The desktop program beside other programs on one installation: a stored code it cannot open is
// explained, a second start of the program brings the first one forward and ends, and another
// program's run reaches the grid by the engine's event.
#include "Bandeja.h"
#include "Configuracion.h"
#include "EmuladorAnviz.h"
#include "EmuladorPrueba.h"
#include "General.h"
#include "InstanciaUnica.h"
#include "Main.h"
#include "ModeloTerminales.h"
#include "Proceso.h"
#include "ProteccionSecretos.h"
#include "PruebaVentana.h"
#include "TestSupport.h"
#include "VigiaTerminales.h"

#include <QLineEdit>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace vts;

namespace {

using test::TVariableEntorno;

// A stored control code that this user's program cannot open: the dialog says why before anything
// is typed, and its field does not pass for an empty code.
TEST(Oficina, TheConfigurationSaysWhyAStoredCodeIsNotShown) {
    test::TVentanaPrueba v;
    v.valores.CompanyId = "EMP1";
    v.valores.ErrorCompanyCtrl = "El usuario ana no puede leer el fichero de claves de la instalación "
                                 "/etc/veltiemposync/secretos.key: debe ser miembro del grupo veltiemposync";
    auto& frm = v.Crear();
    QString marcador, ayuda;
    test::AlAbrirse<ui::TfrmConfiguracion>([&](ui::TfrmConfiguracion& d) {
        auto* campo = d.findChild<QLineEdit*>(QStringLiteral("edCtrlEmpresa"));
        marcador = campo->placeholderText();
        ayuda = campo->toolTip();
        d.reject();
    });
    ui::MostrarConfiguracion(*v.entorno, &frm);
    ASSERT_EQ(v.ui.errores.size(), 1u);
    EXPECT_EQ(v.ui.errores[0], v.valores.ErrorCompanyCtrl);
    EXPECT_FALSE(marcador.isEmpty());
    EXPECT_EQ(ayuda.toStdString(), v.valores.ErrorCompanyCtrl);
}

// Two real processes of the program on one settings folder, on the offscreen platform.
TEST(Oficina, ASecondStartBringsTheFirstForwardAndEnds) {
    test::TBaseDatosPrueba bd;
    bd.ConectarYAbrir();
    auto& dm = bd.dm();
    GuardarConfiguracion(dm, kCompanyId, "EMP1");
    GuardarConfiguracion(dm, kCompanyCtrl, "ctrl1");
    GuardarConfiguracion(dm, kPeriodoActualizacion, "0");
    GuardarConfiguracion(dm, kFechaUltimaComprobacionVersion, "99999999");
    dm.Desconectar();
    std::ofstream(bd.Carpeta() / "VelTiempoSync.ini") << "[BaseDatos]\nRuta=" << bd.RutaBD().string() << "\n";
    TVariableEntorno config{"VELTIEMPOSYNC_CONFIG", bd.Carpeta().Ruta().c_str()};
    TVariableEntorno clave{kVariableFicheroClave, bd.FicheroClave().c_str()};
    TVariableEntorno estado{"XDG_STATE_HOME", bd.Carpeta().Ruta().c_str()}; // the program's log
    const auto registro = bd.Carpeta() / "veltiemposync" / "VelTiempoSync.log";
    auto enRegistro = [&](const char* texto) {
        std::ifstream f(registro);
        const std::string todo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return todo.find(texto) != std::string::npos;
    };

    test::TProcesoHijo primero(test::ProgramaDeLaConstruccion("VelTiempoSync"), {});
    // The first one listens once its window is up (bounded wait for its start).
    const QString nombre = ui::NombreInstancia(bd.Carpeta().Ruta());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QLocalSocket s;
            s.connectToServer(nombre);
            return s.waitForConnected(100) && enRegistro("the window is up");
        },
        30000))
        << primero.Salida();
    const auto segundo = test::Ejecutar(test::ProgramaDeLaConstruccion("VelTiempoSync"), {});
    EXPECT_EQ(segundo.codigo, 0) << segundo.salida << segundo.errores;
    EXPECT_TRUE(QTest::qWaitFor([&] { return enRegistro("a second start asked for the window"); }, 10000));
    primero.Senal(SIGTERM);
    EXPECT_EQ(primero.EsperarFin(20000), 0) << primero.Salida();
}

// A run of the CLI, a process of its own on the same store, reaches the open window through the
// engine's event alone (the periodic re-read is switched off, so nothing else re-reads the store):
// the grid's counts, the terminal's last contact, and the upload's failure with its cause in the
// grid, on the notification-area icon and in one notification, as the CLI printed it.
TEST(Oficina, AnotherProcesssRunReachesTheWindowByTheEnginesEvent) {
    constexpr int kMarcajes = 25;
    anviz::TEmuladorEnHilo terminal(test::OpcionesEmulador(kMarcajes, 3));
    test::TPuertoSinEscucha servicioCaido;
    test::TVentanaPrueba v(true, true);
    auto& dm = v.bd.dm();
    const int32_t id = v.bd.CrearTerminalIP("T-ENT", 3, test::DireccionLocal(terminal->Puerto()));
    // The service's address refuses the connection: the punches stay pending.
    v.bd.GuardarEmpresa();
    std::ofstream(v.bd.Carpeta() / "VelTiempoSync.ini")
        << "[ServicioWeb]\nConectarA=localhost:443:127.0.0.1:" << servicioCaido.Numero() << "\n";
    dm.tbTerminales.Refrescar();
    auto& frm = v.Crear();
    ui::TVigiaTerminales vigia(
        v.bd.Conexion(), [&frm] { return !frm.Sincronizando(); }, [&frm] { frm.CambiosDeOtroPrograma(); }, 0);
    ASSERT_TRUE(vigia.PorEventos());
    QSignalSpy notificaciones(&frm.AvisosBandeja(), &ui::TAvisosBandeja::Notificado);
    auto dato = [&](int columna, int rol = Qt::DisplayRole) {
        auto& m = frm.Modelo();
        return m.index(m.FilaDeId(id), columna).data(rol).toString();
    };
    ASSERT_EQ(dato(TModeloTerminales::ColPtesEnviar), QStringLiteral("0"));
    ASSERT_TRUE(dato(TModeloTerminales::ColEstadoDescarga).isEmpty());

    TVariableEntorno config{"VELTIEMPOSYNC_CONFIG", v.bd.Carpeta().Ruta().c_str()};
    TVariableEntorno clave{kVariableFicheroClave, v.bd.FicheroClave().c_str()};
    const auto sync = test::Ejecutar(test::ProgramaDeLaConstruccion("veltiemposync-cli"),
                                     {"--database", v.bd.RutaBD().string(), "sync"});
    ASSERT_NE(sync.errores.find("descarga " + std::to_string(kMarcajes)), std::string::npos) << sync.errores;
    const std::string error = "Error connecting VelTiempo (conexión rechazada)";
    EXPECT_NE(sync.errores.find(error), std::string::npos) << sync.errores;

    // The bound only guards against a lost event; the grid changes as soon as the event is handled.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dato(TModeloTerminales::ColPtesEnviar) == QString::number(kMarcajes); }, 30000))
        << dato(TModeloTerminales::ColPtesEnviar).toStdString();
    EXPECT_TRUE(dato(TModeloTerminales::ColEstadoDescarga).contains(QString::number(kMarcajes)))
        << dato(TModeloTerminales::ColEstadoDescarga).toStdString();
    EXPECT_TRUE(dato(TModeloTerminales::ColEstadoDescarga, Qt::ToolTipRole)
                    .contains(QStringLiteral("Último contacto correcto: ")))
        << dato(TModeloTerminales::ColEstadoDescarga, Qt::ToolTipRole).toStdString();
    EXPECT_EQ(dato(TModeloTerminales::ColImgEnvio, Qt::ToolTipRole).toStdString(), error);
    EXPECT_TRUE(frm.AvisosBandeja().EnError());
    EXPECT_TRUE(frm.Bandeja().toolTip().contains(QString::fromStdString("T-ENT: " + error)))
        << frm.Bandeja().toolTip().toStdString();
    ASSERT_EQ(notificaciones.count(), 1);
    EXPECT_TRUE(notificaciones[0][1].toString().contains(QString::fromStdString(error)))
        << notificaciones[0][1].toString().toStdString();
}

} // namespace
