#pragma once
// The synchronisation timer. Periods up to 99999 minutes exceed a 32-bit millisecond count, so
// the wait is armed in steps of at most kPasoMaximoMs against a monotonic deadline. An interval
// of 0 (or less) never fires. Enabling it or changing its interval restarts the countdown.
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace vts {

class TTemporizadorSincronizacion {
  public:
    static constexpr int64_t kPasoMaximoMs = 3600 * 1000;

    explicit TTemporizadorSincronizacion(std::function<void()> alDisparar);

    void FijarIntervalo(int64_t ms);
    int64_t Intervalo() const { return intervalo_; }
    void Habilitar(bool habilitado);
    bool Habilitado() const { return habilitado_; }
    // Milliseconds until the next tick, or -1 when none is due.
    int64_t Restante() const;

    // How long the next single wait is for `restanteMs` still to go.
    static int PasoArmado(int64_t restanteMs);

  private:
    void Armar();
    void AlVencer();

    std::function<void()> alDisparar_;
    QTimer timer_;
    int64_t intervalo_ = 0;
    bool habilitado_ = false;
    std::chrono::steady_clock::time_point vencimiento_{};
};

} // namespace vts
