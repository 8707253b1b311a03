// The synchronisation timer: long periods, 0 never fires, enabling restarts the countdown.
#include "TemporizadorSincronizacion.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using vts::TTemporizadorSincronizacion;

namespace {
int argc = 1;
char nombre[] = "test";
char* argv[] = {nombre, nullptr};
QCoreApplication& App() {
    static QCoreApplication app(argc, argv);
    return app;
}
// Runs the event loop until `hecho` holds or a bound far beyond any timer here has passed; false
// when the bound ended the wait.
template <typename F> bool EsperarA(F hecho) {
    QElapsedTimer t;
    t.start();
    while (!hecho() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return hecho();
}
} // namespace

// A period beyond a 32-bit millisecond count is armed, counts down from its whole length and has
// not fired by the time a short one would have.
TEST(Temporizador, LongPeriodsAreArmedInStepsThatFitAnInt) {
    const int64_t maximo = 99999LL * 60 * 1000; // does not fit 32 bits
    App();
    int disparos = 0, corto = 0;
    TTemporizadorSincronizacion t([&] { ++disparos; });
    TTemporizadorSincronizacion testigo([&] { ++corto; });
    t.FijarIntervalo(maximo);
    t.Habilitar(true);
    EXPECT_GT(t.Restante(), maximo - 60000);
    EXPECT_LE(t.Restante(), maximo);
    testigo.FijarIntervalo(20);
    testigo.Habilitar(true);
    ASSERT_TRUE(EsperarA([&] { return corto > 0; }));
    EXPECT_EQ(disparos, 0);
}

TEST(Temporizador, FiresEveryIntervalWhileEnabledAndNeverAtZero) {
    App();
    int disparos = 0;
    TTemporizadorSincronizacion t([&] { ++disparos; });
    t.FijarIntervalo(0);
    t.Habilitar(true);
    EXPECT_EQ(t.Restante(), -1); // nothing due

    t.FijarIntervalo(20);
    EXPECT_GE(t.Restante(), 0);
    ASSERT_TRUE(EsperarA([&] { return disparos >= 2; }));
    t.Habilitar(false);
    EXPECT_EQ(t.Restante(), -1);
    // A short timer started after the disable fires while the disabled one stays quiet.
    const int antes = disparos;
    int testigo = 0;
    TTemporizadorSincronizacion otro([&] { ++testigo; });
    otro.FijarIntervalo(40);
    otro.Habilitar(true);
    ASSERT_TRUE(EsperarA([&] { return testigo > 0; }));
    EXPECT_EQ(disparos, antes);
}

TEST(Temporizador, EnablingAgainStartsTheCountdownAfresh) {
    App();
    const int64_t periodo = 10 * 60 * 1000;
    TTemporizadorSincronizacion t([] {});
    t.FijarIntervalo(periodo);
    t.Habilitar(true);
    ASSERT_TRUE(EsperarA([&] { return t.Restante() < periodo - 20; }));
    const int64_t gastado = t.Restante();
    t.Habilitar(false);
    t.Habilitar(true);
    EXPECT_GT(t.Restante(), gastado);
}
