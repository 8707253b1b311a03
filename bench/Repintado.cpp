// vts-bench-repintado: how often the main window repaints while a run downloads --n records from
// the emulator at --puerto-emulador and uploads them to the simulator at --puerto-simulador (--ca
// its certificate). The run is started from the window's "Sincronizar" button, with the desktop
// program's own operator seam (which pumps window events from inside the run); a 10 ms timer asks
// for a repaint of the grid all the time, so every pump that lets events through shows as a paint.
// Figures: the longest and the 99th-percentile time between paints during each phase, in ms.
#include "AlmacenBench.h"
#include "ConexionTerminal.h"
#include "InteraccionQt.h"
#include "Main.h"
#include "Medida.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vts;
using namespace vts::bench;

namespace {

enum class TFase { Ninguna, Descarga, Envio };

// The window, telling which phase the run is in by the bar that moves.
class TVentanaMedida : public ui::TfrMain {
  public:
    using ui::TfrMain::TfrMain;
    TFase fase = TFase::Ninguna;
    void BarraCambiada(TBarra barra, int posicion, int maximo) override {
        if (posicion > 0 && barra == TBarra::Descarga) fase = TFase::Descarga;
        if (posicion > 0 && barra == TBarra::Envio) fase = TFase::Envio;
        ui::TfrMain::BarraCambiada(barra, posicion, maximo);
    }
};

// Timestamps (ms) of every paint of any widget, by phase.
class TRegistroPintado : public QObject {
  public:
    explicit TRegistroPintado(const TVentanaMedida& v) : v_(v) { reloj_.start(); }
    std::vector<double> descarga, envio;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && v_.Sincronizando()) {
            const double t = static_cast<double>(reloj_.nsecsElapsed()) / 1e6;
            if (v_.fase == TFase::Descarga) descarga.push_back(t);
            if (v_.fase == TFase::Envio) envio.push_back(t);
        }
        return QObject::eventFilter(o, e);
    }

  private:
    const TVentanaMedida& v_;
    QElapsedTimer reloj_;
};

void AnotarFase(const TOpciones& op, const char* fase, std::vector<double> marcas) {
    Exigir(marcas.size() > 10, std::string("too few repaints during the ") + fase + " phase");
    marcas.erase(std::unique(marcas.begin(), marcas.end()), marcas.end());
    std::vector<double> huecos;
    for (std::size_t i = 1; i < marcas.size(); ++i)
        if (marcas[i] - marcas[i - 1] > 0.5)
            huecos.push_back(marcas[i] - marcas[i - 1]); // one pass, several widgets
    std::sort(huecos.begin(), huecos.end());
    const double maximo = huecos.empty() ? 0 : huecos.back();
    const double p99 = huecos.empty() ? 0 : huecos[huecos.size() * 99 / 100];
    bench::Anotar(op, std::string(".") + fase + ".max_ms", maximo);
    bench::Anotar(op, std::string(".") + fase + ".p99_ms", p99);
    bench::Anotar(op, std::string(".") + fase + ".repintados", static_cast<double>(huecos.size() + 1));
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("VelTiempoSync"));
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        const TOpciones op(argc, argv, 1);
        const std::string bd = op.Texto("bd");
        CrearAlmacen(bd);
        TdmPrincipal dm;
        Abrir(dm, bd);
        TerminalBench(dm, static_cast<int>(op.Entero("puerto-emulador")));

        TAjustesImplementador ajustes;
        ConfigurarDriver(ajustes);
        ui::InteraccionQt interaccion;
        RelojSistema reloj;
        TValoresProceso valores;
        valores.URLBaseWS = "https://localhost/veltiempo/ws/";
        valores.CompanyId = "EMP1";
        valores.CompanyCtrl = "ctrl1";
        ws::OpcionesTransporte transporte;
        transporte.ficheroCAExtra = op.Texto("ca");
        transporte.conectarA = "localhost:443:127.0.0.1:" + op.Texto("puerto-simulador");
        ui::TEntornoUI entorno{
            dm, interaccion, reloj, valores, ajustes, transporte, [](const std::string&) {}, true};
        TVentanaMedida ventana(entorno);
        interaccion.FijarPadre(&ventana);
        ventana.show();
        QApplication::processEvents();

        TRegistroPintado registro(ventana);
        app.installEventFilter(&registro);
        auto* rejilla = ventana.findChild<QAbstractItemView*>(QStringLiteral("dbgTerminales"));
        QTimer animacion;
        QObject::connect(&animacion, &QTimer::timeout, [rejilla] { rejilla->viewport()->update(); });
        animacion.start(10);

        const TCronometro crono;
        ventana.bSincronizarClick();
        bench::Anotar(op, ".segundos", crono.Segundos());
        Exigir(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null") == 0 &&
                   dm.ContarRegistros("select count(*) from MARCAJES") == op.Entero("n"),
               "the run did not download and send every record");
        AnotarFase(op, "descarga", registro.descarga);
        AnotarFase(op, "envio", registro.envio);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vts-bench-repintado: %s\n", e.what());
        return 1;
    }
    return 0;
}
