#include "VigiaTerminales.h"

#include "AvisoCambios.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"

namespace vts::ui {
namespace {
constexpr int kMsReintentoOcupada = 500; // how often a busy window is asked again for an owed re-read
} // namespace

TVigiaTerminales::TVigiaTerminales(const TParametrosConexion& conexion, std::function<bool()> libre,
                                   std::function<void()> releer, int msRelectura, QObject* padre)
    : QObject(padre), libre_(std::move(libre)), releer_(std::move(releer)) {
    periodico_.setInterval(msRelectura);
    connect(&periodico_, &QTimer::timeout, this, [this] {
        if (libre_()) releer_();
    });
    pendiente_.setInterval(kMsReintentoOcupada);
    connect(&pendiente_, &QTimer::timeout, this, &TVigiaTerminales::Intentar);
    // The periodic re-read stays on beside the events: a lost or undelivered event costs a few
    // seconds, never a stale grid.
    if (msRelectura > 0) periodico_.start();
    try {
        // The engine's thread only queues the news to this object's thread.
        espera_ = std::make_unique<TEsperaCambios>(conexion, [this] {
            QMetaObject::invokeMethod(this, &TVigiaTerminales::AlEvento, Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        diag::Aviso("vigía", e.what());
        SinEventos("the engine's events cannot be waited for");
    }
}

TVigiaTerminales::~TVigiaTerminales() = default;

void TVigiaTerminales::SinEventos(const char* porque) {
    espera_.reset();
    if (periodico_.interval() > 0) {
        diag::Info("vigía", std::string(porque) + ": the terminal table is re-read every " +
                                std::to_string(periodico_.interval()) + " ms");
        periodico_.start();
    }
}

void TVigiaTerminales::AlEvento() {
    if (!espera_) return;
    unsigned long veces = 0;
    try {
        veces = espera_->Rearmar();
    } catch (const std::exception& e) {
        diag::Aviso("vigía", e.what());
        SinEventos("the wait for the engine's events ended");
        return;
    }
    if (veces > 0) Intentar();
}

void TVigiaTerminales::Intentar() {
    if (!libre_()) {
        pendiente_.start();
        return;
    }
    pendiente_.stop();
    try {
        releer_();
    } catch (const std::exception& e) {
        diag::Error("vigía", std::string("re-reading the terminal table: ") + e.what());
    }
}

} // namespace vts::ui
