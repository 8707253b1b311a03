#pragma once
// Keeps the window's terminal grid current with other programs' work on the store (the service, a
// command): it waits for the engine event that a run posts after its commits and re-reads the
// table; it also re-reads every few seconds, which alone keeps the grid current where the event
// cannot be waited for or does not arrive. A re-read
// happens only while the window is free (no run of its own, no dialog open); one that arrives
// meanwhile is done once the window is free again.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vts {
class TEsperaCambios;
struct TParametrosConexion;
} // namespace vts

namespace vts::ui {

class TVigiaTerminales : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMsRelecturaPorDefecto = 5000;

    // `libre`: the window may re-read now; `releer`: re-reads its terminal table.
    TVigiaTerminales(const TParametrosConexion& conexion, std::function<bool()> libre,
                     std::function<void()> releer, int msRelectura = kMsRelecturaPorDefecto,
                     QObject* padre = nullptr);
    ~TVigiaTerminales() override;

    // True while the engine's event is waited for.
    bool PorEventos() const { return espera_ != nullptr; }

  private:
    void AlEvento();
    void Intentar();
    void SinEventos(const char* porque);

    std::unique_ptr<TEsperaCambios> espera_;
    std::function<bool()> libre_;
    std::function<void()> releer_;
    QTimer periodico_; // the fall-back without events
    QTimer pendiente_; // a re-read owed while the window was busy
};

} // namespace vts::ui
