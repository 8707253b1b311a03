#pragma once
// The notification-area icon as a watchman: the error picture, with a tooltip naming the failing
// terminals, while the last run failed or a terminal is in error; a desktop notification when a run
// fails or a terminal has not been reached for three periods, once per new failure.
#include "EstadoTerminales.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <set>
#include <vector>

class QSystemTrayIcon;

namespace vts::ui {

class TAvisosBandeja : public QObject {
    Q_OBJECT

  public:
    // `icono` is the program's notification-area icon; notifications go to it only when `mostrar`
    // (a desktop with a notification area), the signal always.
    TAvisosBandeja(QSystemTrayIcon& icono, bool mostrar, QObject* padre = nullptr);

    // The state after a run (`ejecucionFallida`: the run as a whole failed) or at start-up
    // (`notificar` false: what was already failing is shown, not announced). `estados` are every
    // terminal's, `periodoMinutos` the synchronisation period (0: no period, so never "not reached").
    void Actualizar(bool ejecucionFallida, const std::vector<TEstadoTerminal>& estados,
                    int32_t periodoMinutos, bool notificar = true);

    bool EnError() const { return enError_; }
    QString Aviso() const { return aviso_; }

  signals:
    // A notification was given (also where no notification area shows it).
    void Notificado(const QString& titulo, const QString& texto);

  private:
    QSystemTrayIcon& icono_;
    bool mostrar_;
    bool enError_ = false;
    bool ejecucionFallida_ = false;
    QString aviso_;
    std::set<int32_t> enFallo_;     // terminals in error, already announced
    std::set<int32_t> sinContacto_; // terminals not reached for three periods, already announced
};

} // namespace vts::ui
