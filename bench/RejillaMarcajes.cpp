// vts-bench-rejilla: B7, the punch search's grid over a terminal with a long history. It links
// Qt Widgets (a real QTableView, offscreen), so it is a program of its own beside vts-bench.
//   relleno --bd F --marcajes N         a fresh store with one terminal holding N punches
//   rejilla --bd F --clave K [--salida] K.valor: the search "Todos" until the rows of its first screen
//                                       are in the grid, laid out; K.pintura: drawing that screen;
//                                       K.ref: the bare query and its first 100 rows; K.cuenta: the
//                                       count that follows; K.pico: this process's peak memory at
//                                       the first screen, K.pico.cuenta: after the count
#include "AlmacenBench.h"
#include "BusquedaMarcajes.h"
#include "Consulta.h"
#include "General.h"
#include "Medida.h"
#include "ModeloMarcajes.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace vts;
using namespace vts::bench;

namespace {

template <typename F> double Mediana(int repeticiones, F&& pasada) {
    std::vector<double> tiempos;
    for (int r = 0; r < repeticiones; ++r) {
        const TCronometro crono;
        pasada();
        tiempos.push_back(crono.Segundos());
    }
    return vts::bench::Mediana(tiempos);
}

void Relleno(const TOpciones& op) {
    const int64_t n = op.Entero("marcajes");
    Exigir(n > 0 && n <= 1000000, "--marcajes between 1 and 1000000");
    CrearAlmacen(op.Texto("bd"));
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    const int32_t id = dm.SiguienteId("GEN_TERMINALES", 1);
    EjecutarSQL(dm, "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL) "
                    "values (" +
                        std::to_string(id) + ", '" + kCodigoTerminalBench + "', 'Terminal', 'S', 'ANVIZ')");
    // One statement: a thousand by a thousand rows of a recursive sequence (its depth is limited),
    // mostly sent OK, one in fifty refused, the newest pending.
    EjecutarSQL(
        dm,
        "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, "
        "MENSAJE_ERROR_ENVIO, TIPO_INCIDENCIA) "
        "with recursive s (i) as (select 0 from rdb$database union all select i + 1 from s where i < 999), "
        "n (k) as (select a.i * 1000 + b.i from s a cross join s b) "
        "select gen_id(GEN_MARCAJES, 1), " +
            std::to_string(id) +
            ", mod(k, 400) + 1, dateadd(k * 60 second to timestamp '2020-01-01 08:00:00'), "
            "iif(k >= " +
            std::to_string(n - 20) +
            ", null, dateadd(k * 60 + 5 second to timestamp '2020-01-01 08:00:00')), "
            "iif(k >= " +
            std::to_string(n - 20) +
            ", null, iif(mod(k, 50) = 25, 'PERSONA NO EXISTE', 'OK')), '0' from n where k < " +
            std::to_string(n));
    Exigir(dm.ContarRegistros("select count(*) from MARCAJES") == n, "the history was not filled");
}

void Rejilla(const TOpciones& op) {
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    TFiltroMarcajes filtro;
    filtro.idTerminal = IdTerminalBench(dm);
    filtro.estado = EEstadoEnvio::Todos;
    const std::string sql = SQLBusqueda(filtro);
    const int repeticiones = static_cast<int>(op.Entero("repeticiones", 7));

    // The grid as the search dialog sets it up.
    TModeloMarcajes modelo;
    QTableView vista;
    vista.setModel(&modelo);
    vista.resize(760, 320);
    vista.setAttribute(Qt::WA_DontShowOnScreen);
    vista.show();
    int filasPrimeraPantalla = 0;
    // Up to the rows of the first screen in the model and laid out in the view.
    auto primeraPantalla = [&] {
        auto consulta = std::make_unique<TConsulta>(dm);
        consulta->SQL(sql);
        consulta->Abrir();
        modelo.Mostrar(std::move(consulta));
        vista.doItemsLayout();
        filasPrimeraPantalla = vista.rowAt(vista.viewport()->height() - 1) + 1;
        Exigir(filasPrimeraPantalla > 0, "the grid laid out no rows");
    };
    // Drawing that screen: the same for any size of result.
    auto pintura = [&] {
        const QPixmap pantalla = vista.grab();
        Exigir(!pantalla.isNull(), "the grid was not drawn");
    };
    auto referencia = [&] {
        TConsulta q(dm);
        q.SQL(sql);
        q.Abrir();
        int filas = 0;
        for (; filas < 100 && !q.Eof(); ++filas)
            q.Siguiente();
        Exigir(filas == 100, "the bare query gave fewer than 100 rows");
    };
    // --solo-referencia 1: the bare query alone, for the engine's own share of the peak memory.
    if (op.Entero("solo-referencia", 0) != 0) {
        Anotar(op, ".ref", Mediana(repeticiones, referencia));
        Anotar(op, ".pico.ref", static_cast<double>(PicoMemoria()));
        return;
    }
    primeraPantalla();
    pintura();
    referencia();
    Anotar(op, ".valor", Mediana(repeticiones, primeraPantalla));
    Anotar(op, ".ref", Mediana(repeticiones, referencia));
    Anotar(op, ".pintura", Mediana(repeticiones, pintura));
    // What the process holds once the grid stands on its first screen.
    Anotar(op, ".pico", static_cast<double>(PicoMemoria()));
    // The count the dialog shows right after the first screen.
    int32_t n = 0;
    Anotar(op, ".cuenta", Mediana(3, [&] { n = dm.ContarRegistros(SQLCuentaBusqueda(filtro)); }));
    Exigir(n > 0, "nothing counted");
    Exigir(modelo.rowCount() <= TModeloMarcajes::kFilasPorLectura, "the grid read beyond its first batch");
    std::printf("rows on the first screen: %d of %d read, %d found\n", filasPrimeraPantalla,
                modelo.rowCount(), n);
    Anotar(op, ".pico.cuenta", static_cast<double>(PicoMemoria()));
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vts-bench-rejilla relleno|rejilla --bd FILE ...\n");
        return 2;
    }
    const std::string escenario = argv[1];
    try {
        const TOpciones op(argc, argv, 2);
        if (escenario == "relleno") {
            Relleno(op);
        } else if (escenario == "rejilla") {
            QApplication app(argc, argv);
            Rejilla(op);
        } else {
            std::fprintf(stderr, "vts-bench-rejilla: unknown scenario %s\n", escenario.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vts-bench-rejilla %s: %s\n", escenario.c_str(), e.what());
        return 1;
    }
    return 0;
}
