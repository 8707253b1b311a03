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

// The application's names, and its life past the last closed window: hidden to the notification
// area is still running, only the exit command ends the program.
void PrepararAplicacion() {
    QApplication::setApplicationName(QStringLiteral("VelTiempoSync"));
    QApplication::setApplicationDisplayName(QStringLiteral("VelTiempoSync"));
    QApplication::setQuitOnLastWindowClosed(false);
}

// The desktop program has no console: its diagnostics go to a log file, kept small (one previous
// file at about 1 MiB): beside the program in the portable layout, else in the user's own state
// folder (never under /usr, never shared with another user).
void AbrirRegistro() {
    const std::filesystem::path carpeta = vts::TAjustesImplementador::EsInstalacion()
                                              ? vts::CarpetaEstadoUsuario()
                                              : vts::DirectorioEjecutable();
    if (!carpeta.empty())
        vts::diag::FijarSumidero(vts::diag::SumideroFichero((carpeta / "VelTiempoSync.log").string()));
}

// The blocked end signals, read from their signalfd in the event loop. Until the window exists a
// signal ends the program at once: a start-up box it interrupts returns, and so does the start-up.
// Afterwards it is what AlSenal says (the window's confirmed exit).
class TAvisoSenales {
  public:
    TAvisoSenales(int fd, QObject* contexto) : fd_(fd), aviso_(fd < 0 ? 0 : fd, QSocketNotifier::Read) {
        aviso_.setEnabled(fd >= 0);
        QObject::connect(&aviso_, &QSocketNotifier::activated, contexto, [this] { Leer(); });
    }
    void AlSenal(std::function<void()> reaccion) { alSenal_ = std::move(reaccion); }
    bool LlegoEnArranque() const { return enArranque_; }
    void Desactivar() { aviso_.setEnabled(false); }

  private:
    void Leer() {
        signalfd_siginfo info;
        while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            vts::diag::Info("programa", "signal " + std::to_string(info.ssi_signo) + ": the program ends");
        alSenal_();
    }
    int fd_;
    QSocketNotifier aviso_;
    bool enArranque_ = false;
    std::function<void()> alSenal_ = [this] {
        enArranque_ = true;
        QCoreApplication::exit(0);
    };
};

// The window until the operator's confirmed exit (or a signal); the attachments closed after it.
int EjecutarVentana(QApplication& app, vts::ui::TEntornoUI& entorno, vts::ui::TInteraccionQt& interaccion,
                    TAvisoSenales& senales, vts::ui::TInstanciaUnica& instancia) {
    vts::ui::TfrMain frMain(entorno);
    interaccion.FijarPadre(&frMain);
    QObject::connect(&frMain, &vts::ui::TfrMain::AplicacionTerminada, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // From now on a signal is the confirmed exit: a run in progress stops at its next safe point.
    senales.AlSenal([&frMain] { frMain.Terminar(); });
    QObject::connect(&instancia, &vts::ui::TInstanciaUnica::MostrarPedido, &frMain, [&frMain] {
        if (!frMain.isVisible() || frMain.isMinimized()) frMain.Mostrar1Click();
        frMain.raise();
        frMain.activateWindow();
    });
    frMain.FormCreate();
    // Other programs' runs on the store show in the grid without the operator doing anything.
    vts::ui::TVigiaTerminales vigia(
        {entorno.valores.RutaBaseDatos, entorno.ajustes.usuarioBD, entorno.ajustes.claveBD},
        [&frMain] { return !frMain.Sincronizando() && !QApplication::activeModalWidget(); },
        [&frMain] { frMain.CambiosDeOtroPrograma(); });
    frMain.show();
    vts::diag::Info("programa", std::string("the window is up; other programs' runs arrive ") +
                                    (vigia.PorEventos() ? "as engine events" : "by a periodic re-read"));
    // `--sincronizar`: one run as soon as the window is up, as if "Sincronizar" had been pressed.
    if (QApplication::arguments().contains(QStringLiteral("--sincronizar")))
        QTimer::singleShot(0, &frMain, [&frMain] { frMain.bSincronizarClick(); });
    const int estado = app.exec();
    senales.Desactivar();
    // The run object's attachment is closed with the window, then the window's own.
    frMain.CerrarEjecuciones();
    entorno.dm.Desconectar();
    return estado;
}

} // namespace

int main(int argc, char* argv[]) {
    const sigset_t senalesFin = SenalesDeFin();
    pthread_sigmask(SIG_BLOCK, &senalesFin, nullptr);
    const int fdSenales = signalfd(-1, &senalesFin, SFD_CLOEXEC | SFD_NONBLOCK);

    QApplication app(argc, argv);
    PrepararAplicacion();
    AbrirRegistro();
    vts::ui::InstalarTraducciones(app);
    TAvisoSenales senales(fdSenales, &app);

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
    if (!vts::TArranque::Iniciar(dm, interaccion, ajustes, valores, {}, true))
        return senales.LlegoEnArranque() ? 0 : 1;
    if (senales.LlegoEnArranque()) return 0;
    vts::ConfigurarDriver(ajustes);

    vts::TRelojSistema reloj;
    vts::ui::TEntornoUI entorno{
        dm, interaccion, reloj, valores, ajustes, vts::OpcionesTransporteDe(ajustes), AbrirURL, {}};
    return EjecutarVentana(app, entorno, interaccion, senales, instancia);
}
