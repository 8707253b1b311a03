#include "FueraDelHilo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <exception>
#include <thread>

namespace vts::ui {
namespace {

// Each call waits on the exchange's thread until the window's thread has made it.
class TInteraccionRelevada : public TInteraccion {
  public:
    explicit TInteraccionRelevada(TInteraccion& ui) : ui_(ui) {}
    void Mensaje(const std::string& texto) override {
        EnElHiloDeLaVentana([&] { ui_.Mensaje(texto); });
    }
    void MensajeError(const std::string& texto) override {
        EnElHiloDeLaVentana([&] { ui_.MensajeError(texto); });
    }
    bool Pregunta(const std::string& texto) override {
        bool r = false;
        EnElHiloDeLaVentana([&] { r = ui_.Pregunta(texto); });
        return r;
    }
    // The dialog shows the wait cursor for the whole exchange already.
    void CursorEspera(bool) override {}

  private:
    template <class F> void EnElHiloDeLaVentana(F f) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::BlockingQueuedConnection);
    }
    TInteraccion& ui_;
};

} // namespace

void EjecutarFueraDelHilo(QWidget& dialogo, TInteraccion& ui,
                          const std::function<void(TInteraccion&)>& trabajo) {
    dialogo.setEnabled(false);
    ui.CursorEspera(true);
    TInteraccionRelevada relevada(ui);
    QEventLoop espera;
    std::exception_ptr fallo;
    std::thread hilo([&] {
        try {
            trabajo(relevada);
        } catch (...) {
            fallo = std::current_exception();
        }
        QMetaObject::invokeMethod(&espera, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Only the window's own events run here: the dialog that asked is disabled.
    espera.exec();
    hilo.join();
    ui.CursorEspera(false);
    dialogo.setEnabled(true);
    if (fallo) std::rethrow_exception(fallo);
}

} // namespace vts::ui
