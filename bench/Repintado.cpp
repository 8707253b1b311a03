// vts-bench-repintado: how often the main window repaints while a run downloads --n records from
// the emulator at --puerto-emulador and uploads them to the simulator at --puerto-simulador (--ca
// its certificate). The run is started from the window's "Sincronizar" button and executes on the
// run object's worker thread with its own attachment to the store; a 10 ms timer asks for a repaint
// of the grid all the time, so every turn of the window's event loop shows as a paint. Figures: the
// longest and the 99th-percentile time between paints during each phase, in ms, from the click to
// the end of the run; the five longest gaps of each phase go to stderr with the bar changes around
// them.
#include "AlmacenBench.h"
#include "ConexionTerminal.h"
#include "InteraccionQt.h"
#include "Main.h"
#include "Medida.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vts;
using namespace vts::bench;

namespace {

enum class EFase { Descarga, Envio };

// What the run was doing: its last change of a bar.
struct TActividad {
    EBarra barra = EBarra::Principal;
    int posicion = 0;
    int maximo = 0;
};

std::string Texto(const TActividad& a) {
    const char* nombre = a.barra == EBarra::Principal  ? "main"
                         : a.barra == EBarra::Descarga ? "download"
                                                       : "upload";
    return std::string(nombre) + " bar " + std::to_string(a.posicion) + "/" + std::to_string(a.maximo);
}

// Which phase the run is in, told by the bar that moves (from the run's signals).
struct TSeguimiento {
    EFase fase = EFase::Descarga;
    TActividad actividad;
    void BarraCambiada(EBarra barra, int posicion, int maximo) {
        if (posicion > 0 && barra == EBarra::Envio) fase = EFase::Envio;
        actividad = {barra, posicion, maximo};
    }
};

struct TPintado {
    double ms;
    EFase fase;
    TActividad actividad;
};

// Every paint of any widget while the run lasts, with what the run was doing. The click and the
// run's end count as paints too: the wait for the first paint and after the last one are gaps the
// operator sees.
class TRegistroPintado : public QObject {
  public:
    explicit TRegistroPintado(const TSeguimiento& s) : s_(s) { reloj_.start(); }
    std::vector<TPintado> pintados;
    bool midiendo = false;
    double Ahora() const { return static_cast<double>(reloj_.nsecsElapsed()) / 1e6; }
    void Marcar() { pintados.push_back({Ahora(), s_.fase, s_.actividad}); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && midiendo) Marcar();
        return QObject::eventFilter(o, e);
    }

  private:
    const TSeguimiento& s_;
    QElapsedTimer reloj_;
};

struct THueco {
    double ms;
    std::string que;
};

// A gap belongs to the phase the run was in when it ended: the wait while the upload phase opens
// its punches counts for the upload.
void AnotarFase(const TOpciones& op, const char* fase, EFase cual, const TRegistroPintado& registro) {
    const std::vector<TPintado>& pintados = registro.pintados;
    std::vector<THueco> huecos;
    for (std::size_t i = 1; i < pintados.size(); ++i) {
        const double ms = pintados[i].ms - pintados[i - 1].ms;
        // Paints less than 0.5 ms apart are one pass over several widgets.
        if (pintados[i].fase == cual && ms > 0.5)
            huecos.push_back(
                {ms, "from " + Texto(pintados[i - 1].actividad) + " to " + Texto(pintados[i].actividad)});
    }
    Exigir(huecos.size() > 10, std::string("too few repaints during the ") + fase + " phase");
    std::sort(huecos.begin(), huecos.end(), [](const THueco& a, const THueco& b) { return a.ms > b.ms; });
    bench::Anotar(op, std::string(".") + fase + ".max_ms", huecos.front().ms);
    bench::Anotar(op, std::string(".") + fase + ".p99_ms", huecos[huecos.size() / 100].ms);
    bench::Anotar(op, std::string(".") + fase + ".repintados", static_cast<double>(huecos.size() + 1));
    // Where the longest waits were, for whoever has to shorten them.
    for (std::size_t i = 0; i < huecos.size() && i < 5; ++i)
        std::fprintf(stderr, "  %s gap %.1f ms %s\n", fase, huecos[i].ms, huecos[i].que.c_str());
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
        ui::TInteraccionQt interaccion;
        TRelojSistema reloj;
        TValoresProceso valores;
        valores.RutaBaseDatos = bd; // the run object attaches it too
        valores.URLBaseWS = "https://localhost/veltiempo/ws/";
        valores.CompanyId = "EMP1";
        valores.CompanyCtrl = "ctrl1";
        ws::TOpcionesTransporte transporte;
        transporte.ficheroCAExtra = op.Texto("ca");
        transporte.conectarA = "localhost:443:127.0.0.1:" + op.Texto("puerto-simulador");
        ui::TEntornoUI entorno{
            dm, interaccion, reloj, valores, ajustes, transporte, [](const std::string&) {}, true};
        ui::TfrMain ventana(entorno);
        interaccion.FijarPadre(&ventana);
        TSeguimiento seguimiento;
        QObject::connect(&ventana.Ejecuciones(), &ui::TEjecuciones::BarraCambiada, &ventana,
                         [&seguimiento](EBarra b, int p, int m) { seguimiento.BarraCambiada(b, p, m); });
        QEventLoop hastaElFin;
        QObject::connect(&ventana.Ejecuciones(), &ui::TEjecuciones::Terminada, &hastaElFin,
                         &QEventLoop::quit);
        ventana.show();
        QApplication::processEvents();

        TRegistroPintado registro(seguimiento);
        app.installEventFilter(&registro);
        auto* rejilla = ventana.findChild<QAbstractItemView*>(QStringLiteral("dbgTerminales"));
        QTimer animacion;
        QObject::connect(&animacion, &QTimer::timeout, [rejilla] { rejilla->viewport()->update(); });
        animacion.start(10);

        const TCronometro crono;
        registro.midiendo = true;
        registro.Marcar();
        ventana.bSincronizarClick();
        Exigir(ventana.Sincronizando(), "the run did not start");
        hastaElFin.exec();
        registro.Marcar();
        registro.midiendo = false;
        bench::Anotar(op, ".segundos", crono.Segundos());
        dm.ConfirmarEscritura(); // a snapshot of this attachment after the run's commits
        Exigir(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null") == 0 &&
                   dm.ContarRegistros("select count(*) from MARCAJES") == op.Entero("n"),
               "the run did not download and send every record");
        AnotarFase(op, "descarga", EFase::Descarga, registro);
        AnotarFase(op, "envio", EFase::Envio, registro);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vts-bench-repintado: %s\n", e.what());
        return 1;
    }
    return 0;
}
