/*
 * Counts each period against a steady_clock deadline and arms a single-shot coarse QTimer for at
 * most kPasoMaximoMs at a time. Each expiry re-arms for whatever is left until the deadline has
 * passed, then starts the next countdown and calls the callback. Habilitar(true) and
 * FijarIntervalo restart the countdown through Armar, and Habilitar(false) stops the QTimer.
 */
#include "TemporizadorSincronizacion.h"

#include <QCoreApplication>

#include <algorithm>

namespace vts {

TTemporizadorSincronizacion::TTemporizadorSincronizacion(std::function<void()> alDisparar)
    : alDisparar_(std::move(alDisparar)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    timer_.callOnTimeout([this] { AlVencer(); });
}

int TTemporizadorSincronizacion::PasoArmado(int64_t restanteMs) {
    // Clamps to 0..kPasoMaximoMs so the value fits the int QTimer takes. For example, 90 minutes
    // (5,400,000 ms) arms 3,600,000 first, then AlVencer finds 1,800,000 left and arms that.
    return static_cast<int>(std::clamp<int64_t>(restanteMs, 0, kPasoMaximoMs));
}

void TTemporizadorSincronizacion::FijarIntervalo(int64_t ms) {
    intervalo_ = ms;
    if (habilitado_) Armar();
}

void TTemporizadorSincronizacion::Habilitar(bool habilitado) {
    habilitado_ = habilitado;
    if (habilitado_) {
        Armar();
    } else {
        timer_.stop();
    }
}

int64_t TTemporizadorSincronizacion::Restante() const {
    if (!habilitado_ || intervalo_ <= 0) return -1;
    auto r = std::chrono::duration_cast<std::chrono::milliseconds>(vencimiento_ -
                                                                   std::chrono::steady_clock::now());
    // A deadline already passed reads 0, not a negative wait.
    return std::max<int64_t>(0, r.count());
}

void TTemporizadorSincronizacion::Armar() {
    timer_.stop();
    if (intervalo_ <= 0) return;
    vencimiento_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalo_);
    // Without an event loop (a one-shot CLI command) nothing could deliver the tick.
    if (QCoreApplication::instance()) timer_.start(PasoArmado(intervalo_));
}

void TTemporizadorSincronizacion::AlVencer() {
    if (!habilitado_ || intervalo_ <= 0) return;
    int64_t restante = Restante();
    if (restante > 0) {
        timer_.start(PasoArmado(restante));
        return;
    }
    // Re-armed before the callback, so a callback that disables or re-enables the timer overrides
    // this countdown.
    Armar(); // periodic: the next countdown starts now
    if (alDisparar_) alDisparar_();
}

} // namespace vts
