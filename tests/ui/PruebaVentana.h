#pragma once
// The main window over a real store, with the operator played by a script: boxes are recorded and
// answered from a queue, and hooks run where the program shows a message or asks.
#include "BaseDatosPrueba.h"
#include "EntornoUI.h"
#include "Main.h"
#include "MotorEmbebido.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vts::test {

class TInteraccionPrueba : public TInteraccionGuionada {
  public:
    std::function<void(const std::string&)> alMensaje;
    void Mensaje(const std::string& t) override {
        TInteraccionGuionada::Mensaje(t);
        if (alMensaje) alMensaje(t);
    }
    std::function<void(const std::string&)> alPreguntar;
    bool Pregunta(const std::string& t) override {
        if (alPreguntar) alPreguntar(t);
        return TInteraccionGuionada::Pregunta(t);
    }
};

struct TVentanaPrueba {
    bool bandeja_;
    TBaseDatosPrueba bd;
    TInteraccionPrueba ui;
    TRelojSistema reloj;
    TValoresProceso valores;
    ws::TOpcionesTransporte transporte;
    std::vector<std::string> paginas; // addresses "opened in the browser"
    std::unique_ptr<ui::TEntornoUI> entorno;
    std::unique_ptr<ui::TfrMain> frm;

    // `compartido`: the engine set up as the installation's programs set it up, so that other
    // processes open the store while the window has it open (in a test process of its own: the
    // engine reads its set-up once per process).
    explicit TVentanaPrueba(bool bandeja = true, bool compartido = false) : bandeja_(bandeja) {
        if (compartido) PrepararMotor(TAjustesImplementador{}, bd.RutaBD());
        bd.ConectarYAbrir();
        // The run object attaches this store too.
        valores.RutaBaseDatos = bd.RutaBD().string();
    }
    // Creates the window (after the test has laid out the store and the values).
    ui::TfrMain& Crear() {
        entorno = std::make_unique<ui::TEntornoUI>(
            ui::TEntornoUI{bd.dm(),
                           ui,
                           reloj,
                           valores,
                           {},
                           transporte,
                           [this](const std::string& u) { paginas.push_back(u); },
                           bandeja_});
        frm = std::make_unique<ui::TfrMain>(*entorno);
        return *frm;
    }
    template <class W = QAbstractButton> W& Control(const char* nombre) {
        W* w = frm->findChild<W*>(QString::fromLatin1(nombre));
        if (!w) throw std::runtime_error(std::string("no control ") + nombre);
        return *w;
    }
    TTemporizadorSincronizacion& Temporizador() { return frm->Temporizador(); }
    // Lets the window's event loop run until the run in progress has ended (bounded).
    bool EsperarFinEjecucion(int ms = 60000) {
        return QTest::qWaitFor([this] { return !frm->Sincronizando(); }, ms);
    }
};

// Runs `accion` on the modal dialog of class D once it is open (within the modal loop of whatever
// opens it); a bounded number of event-loop passes, no clock.
template <class D> void AlAbrirse(std::function<void(D&)> accion) {
    auto intento = std::make_shared<std::function<void(int)>>();
    *intento = [intento, accion](int n) {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            accion(*d);
            return;
        }
        if (n > 10000) {
            ADD_FAILURE() << "the dialog did not open";
            return;
        }
        QTimer::singleShot(0, [intento, n] {
            if (*intento) (*intento)(n + 1);
        });
    };
    QTimer::singleShot(0, [intento] {
        if (*intento) (*intento)(0);
    });
}

} // namespace vts::test
