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
void Esperar(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

TEST(Temporizador, LongPeriodsAreArmedInStepsThatFitAnInt) {
    const int64_t maximo = 99999LL * 60 * 1000; // does not fit 32 bits
    EXPECT_GT(maximo, int64_t{INT32_MAX});
    EXPECT_EQ(TTemporizadorSincronizacion::PasoArmado(maximo), TTemporizadorSincronizacion::kPasoMaximoMs);
    EXPECT_EQ(TTemporizadorSincronizacion::PasoArmado(300000), 300000);
    EXPECT_EQ(TTemporizadorSincronizacion::PasoArmado(-5), 0);

    App();
    int disparos = 0;
    TTemporizadorSincronizacion t([&] { ++disparos; });
    t.FijarIntervalo(maximo);
    t.Habilitar(true);
    EXPECT_GT(t.Restante(), maximo - 60000);
    EXPECT_LE(t.Restante(), maximo);
    Esperar(30);
    EXPECT_EQ(disparos, 0);
}

TEST(Temporizador, FiresEveryIntervalWhileEnabledAndNeverAtZero) {
    App();
    int disparos = 0;
    TTemporizadorSincronizacion t([&] { ++disparos; });
    t.FijarIntervalo(0);
    t.Habilitar(true);
    EXPECT_EQ(t.Restante(), -1);
    Esperar(60);
    EXPECT_EQ(disparos, 0);

    t.FijarIntervalo(20);
    Esperar(200);
    EXPECT_GE(disparos, 2);
    t.Habilitar(false);
    const int antes = disparos;
    Esperar(60);
    EXPECT_EQ(disparos, antes);
}

TEST(Temporizador, EnablingAgainStartsTheCountdownAfresh) {
    App();
    TTemporizadorSincronizacion t([] {});
    t.FijarIntervalo(10 * 60 * 1000);
    t.Habilitar(true);
    Esperar(50);
    t.Habilitar(false);
    t.Habilitar(true);
    EXPECT_GT(t.Restante(), 10 * 60 * 1000 - 40);
}
