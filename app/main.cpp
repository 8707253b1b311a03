// VelTiempoSync, the desktop program: the start-up shared with the CLI, then the main window until
// the operator confirms the exit.
#include "Main.h"
#include "AjustesImplementador.h"
#include "Arranque.h"
#include "CamposEstado.h"
#include "ConexionTerminal.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "InteraccionQt.h"
#include "OperacionesPorDefecto.h"
#include "Reloj.h"
#include "RutaAplicacion.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelTiempoSync"));
    QApplication::setApplicationDisplayName(QStringLiteral("VelTiempoSync"));
    // Hidden to the notification area is still running: only the exit command ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The desktop program has no console: its diagnostics go to a log file beside the database,
    // kept small (one previous file at about 1 MiB).
    vts::diag::FijarSumidero(vts::diag::SumideroFichero(vts::RutaAplicacion() + "VelTiempoSync.log"));

    vts::TdmPrincipal dm;
    vts::ui::InteraccionQt interaccion;
    const auto ajustes =
        vts::TAjustesImplementador::Leer(vts::TAjustesImplementador::RutaPorDefecto(), dm.Protector());
    vts::TValoresProceso valores;
    vts::InstalarCamposEstado(dm);
    if (!vts::TArranque::Iniciar(dm, interaccion, ajustes, valores)) return 1;
    vts::ConfigurarDriver(ajustes);

    vts::RelojSistema reloj;
    vts::ui::TEntornoUI entorno{
        dm,
        interaccion,
        reloj,
        valores,
        ajustes,
        vts::OpcionesTransporteDe(ajustes),
        [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); },
        {}};
    vts::ui::TfrMain frMain(entorno);
    interaccion.FijarPadre(&frMain);
    QObject::connect(&frMain, &vts::ui::TfrMain::AplicacionTerminada, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    frMain.FormCreate();
    frMain.show();
    const int estado = app.exec();
    dm.Desconectar();
    return estado;
}
