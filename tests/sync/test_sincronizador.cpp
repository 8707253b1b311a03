// Runs: which terminals are synchronised, the bars, the run state, escaped failures, the timer.
#include "BloqueoEjecuciones.h"
#include "ConteoMarcajes.h"
#include "ErrorBD.h"
#include "General.h"
#include "SincronizacionPrueba.h"
#include "Sincronizador.h"
#include "Textos.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vts;

namespace {

// Keeps each position of the main bar, leaving out a repeat of the last one (0, 0, 1 is kept as 0,
// 1), and each run-state change, so a test can compare the whole sequence at once.
struct TVistaGrabada : TVistaPrincipal {
    std::vector<int> principal;
    std::vector<bool> estados;
    void BarraCambiada(EBarra b, int posicion, int) override {
        if (b == EBarra::Principal && (principal.empty() || principal.back() != posicion))
            principal.push_back(posicion);
    }
    void EstadoSincronizacion(bool s) override { estados.push_back(s); }
};

// Wires a synchronizer to fake operations that record the terminal code of each download and each
// batch. `s` is declared last, so it is destroyed before the view and the environment it was
// given.
struct TEjecucion {
    test::TEntornoSincronizacion e;
    TVistaGrabada vista;
    std::vector<std::string> descargados; // COD_TERMINAL_VELTIEMPO of each download phase
    std::vector<std::string> enviados;    // terminal code of each batch
    std::string fallarDescargaDe;
    int versiones = 0;
    bool temporizadorDuranteDescarga = true;
    std::unique_ptr<TSincronizador> s;

    TEjecucion() {
        TOperacionesSincronizacion op;
        op.descargar = [this](TContextoSincronizacion& ctx) {
            const std::string cod = ctx.dm.tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto();
            descargados.push_back(cod);
            // Tests expect false here: the timer is off while a run is under way.
            temporizadorDuranteDescarga = s->Temporizador().Habilitado();
            // Throwing from the download stands for a failure that escapes the phase.
            if (cod == fallarDescargaDe) throw TErrorBD("count query failed");
        };
        op.enviarLote = [this](TContextoSincronizacion&, const std::string& cod, const std::string&,
                               const std::vector<int64_t>&) {
            enviados.push_back(cod);
            // An empty result, which the run takes as an accepted batch.
            return TResultadoLote();
        };
        op.comprobarVersion = [this](TContextoSincronizacion&) { ++versiones; };
        s = std::make_unique<TSincronizador>(e.Recursos(), op, &vista);
        s->Temporizador().FijarIntervalo(60000);
    }
    // Creates T1, T2, ... with the given active flags and one punch each, using a different third
    // argument per terminal. The refresh lets the grid see the new rows.
    void Terminales(const std::vector<std::string>& activos) {
        int n = 0;
        for (const auto& a : activos) {
            int32_t t = e.bd.CrearTerminal("T" + std::to_string(++n), a);
            e.Marcajes(t, 1, n * 10);
        }
        e.dm().tbTerminales.Refrescar();
    }
};

} // namespace

// With S, N, S, only T1 and T3 are downloaded and sent, yet the bar steps over all three rows.
TEST(Sincronizador, OnlyActiveRowsAreSynchronisedAndTheBarCountsEveryRow) {
    TEjecucion x;
    x.Terminales({"S", "N", "S"});
    x.s->Sincronizar(true);
    EXPECT_EQ(x.descargados, (std::vector<std::string>{"T1", "T3"}));
    EXPECT_EQ(x.enviados, (std::vector<std::string>{"T1", "T3"}));
    // 0 at the start of the run, then before each row, and the maximum at the end.
    EXPECT_EQ(x.vista.principal, (std::vector<int>{0, 1, 2, 3}));
    // The run-state flag is raised once and lowered once.
    EXPECT_EQ(x.vista.estados, (std::vector<bool>{true, false}));
    // The timer was off during the downloads and is back on afterwards.
    EXPECT_FALSE(x.temporizadorDuranteDescarga);
    EXPECT_TRUE(x.s->Temporizador().Habilitado());
    EXPECT_FALSE(x.s->Sincronizando());
    EXPECT_EQ(x.versiones, 1);
}

TEST(Sincronizador, EmptyAndInactiveTablesContactNoTerminal) {
    // Only "S" counts as active here: the lowercase "s" and the empty flag do not. The version
    // check still runs once, even with nothing to synchronise.
    for (auto activos : {std::vector<std::string>{}, std::vector<std::string>{"N", "s", ""}}) {
        TEjecucion x;
        if (!activos.empty()) x.Terminales(activos);
        x.s->Sincronizar(true);
        EXPECT_TRUE(x.descargados.empty());
        EXPECT_EQ(x.versiones, 1);
        EXPECT_EQ(x.vista.estados, (std::vector<bool>{true, false}));
    }
}

// T2's download throws. T1 has already been sent, T2 is never sent and T3 is never reached, and
// the operator sees no message.
TEST(Sincronizador, AnEscapedFailureEndsTheRunSilentlyAndTheCleanUpStillRuns) {
    TEjecucion x;
    x.Terminales({"S", "S", "S"});
    x.fallarDescargaDe = "T2";
    x.s->Sincronizar(true);
    EXPECT_EQ(x.descargados, (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(x.enviados, (std::vector<std::string>{"T1"})); // no send phase after an escaped failure
    EXPECT_TRUE(x.e.ui.mensajes.empty());
    EXPECT_TRUE(x.e.ui.errores.empty());
    EXPECT_FALSE(x.s->Sincronizando());
    EXPECT_TRUE(x.s->Temporizador().Habilitado());
    EXPECT_EQ(x.versiones, 1);
    // The next run starts again from the first terminal.
    x.fallarDescargaDe.clear();
    x.s->Sincronizar(true);
    // The two downloads of the failed run plus three for the new run make five.
    EXPECT_EQ(x.descargados.size(), 5u);
}

// Four punches start as refused and one is then changed to OK, so three stay refused. The count
// table is folded to one row even though the run ends in T2's failure.
TEST(Sincronizador, TheRunFoldsTheRefusedCountsItsVerdictsChanged) {
    TEjecucion x;
    auto& dm = x.e.dm();
    const int32_t t1 = x.e.bd.CrearTerminal("T1", "S");
    x.e.bd.CrearTerminal("T2", "S");
    dm.tbTerminales.Refrescar();
    x.e.Marcajes(t1, 4, 100, "'03/05/2021 08:00:00'", "'Rechazado'");
    EjecutarSQL(dm, "update MARCAJES set MENSAJE_ERROR_ENVIO = 'OK' where ID = 100");
    const auto filas = [&] { return ConsultarValor(dm, "select count(*) from CONTEO_RECHAZOS"); };
    ASSERT_EQ(filas(), "5");
    // Also after a failure that ends the run.
    x.fallarDescargaDe = "T2";
    x.s->Sincronizar(true);
    EXPECT_EQ(filas(), "1");
    EXPECT_EQ(ContarMarcajesPorTerminal(dm).at(t1).rechazados, 3);
}

// With no selection there is a message. The first row is inactive, so there is another message and
// no download. The second row downloads only T2, and the grid stays on T2.
TEST(Sincronizador, TheSingleTerminalCommand) {
    TEjecucion x;
    x.s->bSincronizarTerminalClick();
    EXPECT_EQ(x.e.ui.mensajes, std::vector<std::string>{"Debe seleccionar un terminal"});
    x.Terminales({"N", "S"});
    x.e.dm().tbTerminales.Primero();
    x.s->bSincronizarTerminalClick();
    EXPECT_EQ(x.e.ui.mensajes.back(), "El terminal no está activo");
    EXPECT_TRUE(x.descargados.empty());
    x.e.dm().tbTerminales.Siguiente();
    x.s->bSincronizarTerminalClick();
    EXPECT_EQ(x.descargados, std::vector<std::string>{"T2"});
    EXPECT_EQ(x.vista.principal.front(), 0);
    EXPECT_EQ(x.e.dm().tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto(), "T2");
    EXPECT_EQ(x.versiones, 1);
}

TEST(Sincronizador, TheTimerTickRunsAllTerminals) {
    int argc = 1;
    char nombre[] = "t";
    char* argv[] = {nombre, nullptr};
    // The timer's tick needs a Qt application object and its event loop.
    QCoreApplication app(argc, argv);
    TEjecucion x;
    x.Terminales({"S"});
    x.s->Temporizador().FijarIntervalo(10);
    x.s->Temporizador().Habilitar(true);
    QElapsedTimer reloj;
    reloj.start();
    // Events are processed until the first download appears, waiting at most five seconds.
    while (x.descargados.empty() && reloj.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(x.descargados, std::vector<std::string>{"T1"});
}

// Another process's run on the store (the service, a command) keeps a run from starting, with a
// message for the operator; a holder in this process (a command holding the lock for its whole
// life) does not, and keeps holding it after the run.
TEST(Sincronizador, ARunOfAnotherProcessOnTheStoreGoesOnAlone) {
    test::TCarpetaTemporal bloqueos;
    // Points the lock directory at a temporary folder, so this test's lock file is its own.
    const test::TVariableEntorno bloqueo("FIREBIRD_LOCK", bloqueos.Ruta().c_str());
    TEjecucion x;
    x.Terminales({"S"});
    x.e.valores.RutaBaseDatos = x.e.bd.RutaBD().string();
    const auto fichero = TBloqueoEjecuciones::Fichero(x.e.valores.RutaBaseDatos);
    // Another process is another open of the lock file.
    auto otroProceso = [&] { return ::open(fichero.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660); };

    // A separate open of the same file takes its own flock, so it conflicts with the
    // synchronizer's lock, as another process would.
    const int fd = otroProceso();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    x.s->bSincronizarClick();
    EXPECT_TRUE(x.descargados.empty());
    EXPECT_EQ(x.e.ui.mensajes, std::vector<std::string>{textos::kSincronizacionEnOtroProceso});
    // A refused run does not even check the version.
    EXPECT_EQ(x.versiones, 0);
    EXPECT_FALSE(x.s->Sincronizando());
    ::close(fd);

    // A holder in this process does not stop the run.
    TBloqueoEjecuciones propio(x.e.valores.RutaBaseDatos);
    ASSERT_TRUE(propio.Intentar());
    x.s->bSincronizarClick();
    EXPECT_EQ(x.descargados, std::vector<std::string>{"T1"});
    const int otro = otroProceso();
    // After the run, a second open still cannot take the lock, so the run left it with its holder.
    EXPECT_NE(::flock(otro, LOCK_EX | LOCK_NB), 0);
    propio.Soltar();
    // Once the holder releases the lock, another open can take it.
    EXPECT_EQ(::flock(otro, LOCK_EX | LOCK_NB), 0);
    ::close(otro);
}
