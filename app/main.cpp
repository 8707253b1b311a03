// VelTiempoSync, the desktop program: the start-up shared with the CLI, then the main window until
// the operator confirms the exit.
#include "Main.h"
#include "AjustesImplementador.h"
#include "Arranque.h"
#include "CamposEstado.h"
#include "ConexionTerminal.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "InstanciaUnica.h"
#include "InteraccionQt.h"
#include "OperacionesPorDefecto.h"
#include "Reloj.h"
#include "RutaAplicacion.h"
#include "Traducciones.h"
#include "VigiaTerminales.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <functional>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM (a log-out, `systemctl --user stop`, Ctrl-C in a terminal) end the program as
// the confirmed exit does. The engine's client library installs handlers of its own for both when
// it loads; from inside the signal they shut every attachment down and end the process, whatever a
// run is doing. So both are blocked here, before any thread starts (every thread inherits the
// mask, the engine's and Qt's too), and never reach a handler: they wait as data in a signalfd
// that the window's event loop watches.
sigset_t SenalesDeFin() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    return s;
}

// A program the desktop starts (the browser) inherits the signal mask of the thread that starts it:
// it gets the usual one.
void AbrirURL(const std::string& url) {
    const sigset_t senales = SenalesDeFin();
    pthread_sigmask(SIG_UNBLOCK, &senales, nullptr);
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);
}

} // namespace

int main(int argc, char* argv[]) {
    const sigset_t senalesFin = SenalesDeFin();
    pthread_sigmask(SIG_BLOCK, &senalesFin, nullptr);
    const int fdSenales = signalfd(-1, &senalesFin, SFD_CLOEXEC | SFD_NONBLOCK);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelTiempoSync"));
    QApplication::setApplicationDisplayName(QStringLiteral("VelTiempoSync"));
    // Hidden to the notification area is still running: only the exit command ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The desktop program has no console: its diagnostics go to a log file, kept small (one previous
    // file at about 1 MiB): beside the program in the portable layout, else in the user's own state
    // folder (never under /usr, never shared with another user).
    const std::filesystem::path carpetaRegistro = vts::TAjustesImplementador::EsInstalacion()
                                                      ? vts::CarpetaEstadoUsuario()
                                                      : vts::DirectorioEjecutable();
    if (!carpetaRegistro.empty())
        vts::diag::FijarSumidero(
            vts::diag::SumideroFichero((carpetaRegistro / "VelTiempoSync.log").string()));
    vts::ui::InstalarTraducciones(app);

    // Until the window exists a signal ends the program at once: a start-up box it interrupts
    // returns, and so does the start-up. Afterwards it is the window's confirmed exit.
    QSocketNotifier avisoSenales(fdSenales < 0 ? 0 : fdSenales, QSocketNotifier::Read);
    avisoSenales.setEnabled(fdSenales >= 0);
    bool senalEnArranque = false;
    std::function<void()> alSenal = [&senalEnArranque] {
        senalEnArranque = true;
        QCoreApplication::exit(0);
    };
    QObject::connect(&avisoSenales, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info;
        while (read(fdSenales, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            vts::diag::Info("programa", "signal " + std::to_string(info.ssi_signo) + ": the program ends");
        alSenal();
    });

    // One program per user and settings folder: a second start brings the first one's window
    // forward and ends, before it touches the store.
    vts::ui::TInstanciaUnica instancia(
        vts::ui::NombreInstancia(vts::TAjustesImplementador::DirectorioConfiguracion()));
    if (instancia.AvisarALaPrimera()) return 0;
    instancia.Escuchar();

    vts::TdmPrincipal dm;
    vts::ui::TInteraccionQt interaccion;
    const auto ajustes =
        vts::TAjustesImplementador::Leer(vts::TAjustesImplementador::RutaPorDefecto(), dm.Protector());
    vts::TValoresProceso valores;
    vts::InstalarCamposEstado(dm);
    if (!vts::TArranque::Iniciar(dm, interaccion, ajustes, valores, {}, true)) return senalEnArranque ? 0 : 1;
    if (senalEnArranque) return 0;
    vts::ConfigurarDriver(ajustes);

    vts::TRelojSistema reloj;
    vts::ui::TEntornoUI entorno{
        dm, interaccion, reloj, valores, ajustes, vts::OpcionesTransporteDe(ajustes), AbrirURL, {}};
    vts::ui::TfrMain frMain(entorno);
    interaccion.FijarPadre(&frMain);
    QObject::connect(&frMain, &vts::ui::TfrMain::AplicacionTerminada, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // From now on a signal is the confirmed exit: a run in progress stops at its next safe point.
    alSenal = [&frMain] { frMain.Terminar(); };
    QObject::connect(&instancia, &vts::ui::TInstanciaUnica::MostrarPedido, &frMain, [&frMain] {
        if (!frMain.isVisible() || frMain.isMinimized()) frMain.Mostrar1Click();
        frMain.raise();
        frMain.activateWindow();
    });
    frMain.FormCreate();
    // Other programs' runs on the store show in the grid without the operator doing anything.
    vts::ui::TVigiaTerminales vigia(
        {valores.RutaBaseDatos, ajustes.usuarioBD, ajustes.claveBD},
        [&frMain] { return !frMain.Sincronizando() && !QApplication::activeModalWidget(); },
        [&frMain] { frMain.CambiosDeOtroPrograma(); });
    frMain.show();
    vts::diag::Info("programa", std::string("the window is up; other programs' runs arrive ") +
                                    (vigia.PorEventos() ? "as engine events" : "by a periodic re-read"));
    // `--sincronizar`: one run as soon as the window is up, as if "Sincronizar" had been pressed.
    if (QApplication::arguments().contains(QStringLiteral("--sincronizar")))
        QTimer::singleShot(0, &frMain, [&frMain] { frMain.bSincronizarClick(); });
    const int estado = app.exec();
    avisoSenales.setEnabled(false);
    // The run object's attachment is closed with the window, then the window's own.
    frMain.CerrarEjecuciones();
    dm.Desconectar();
    return estado;
}
