/*
 * Keeps the tray icon, its tooltip and warning notifications in step with each synchronisation
 * run. Actualizar marks each terminal as failing (an error from its last download or upload)
 * and/or out of contact, compares those sets and the run's outcome with the ones kept from the
 * previous call, and notifies only what is new. The stored sets are replaced on every call,
 * whether or not it notifies.
 */
#include "Bandeja.h"

#include "Imagenes.h"

#include <QStringList>
#include <QSystemTrayIcon>

namespace vts::ui {
namespace {

QString Nombre(const TEstadoTerminal& t) {
    const QString codigo = QString::fromStdString(t.codigo).trimmed();
    // A blank or whitespace-only code falls back to the numeric id.
    return codigo.isEmpty() ? QString::number(t.id) : codigo;
}

// An active terminal whose last download or upload left an error.
bool ConError(const TEstadoTerminal& t) {
    // A negative punch count from the last download counts as an error even with no message
    // stored.
    return t.activo &&
           (t.marcajesUltimaDescarga < 0 || !t.errorUltimaDescarga.empty() || !t.errorUltimoEnvio.empty());
}

// The terminal and why it fails, in the words stored with its row: "T-ALM: ERROR AL CONECTAR A LA
// IP 10.0.0.9:5010 (conexión rechazada)".
QString NombreYCausa(const TEstadoTerminal& t) {
    QStringList causas;
    for (const std::string* e : {&t.errorUltimaDescarga, &t.errorUltimoEnvio})
        if (!e->empty()) causas << QString::fromStdString(*e).trimmed();
    return causas.isEmpty() ? Nombre(t)
                            : Nombre(t) + QStringLiteral(": ") + causas.join(QStringLiteral("; "));
}

bool SinContacto(const TEstadoTerminal& t, int32_t periodoMinutos) {
    // More than three periods without contact: with a 15-minute period, over 2700 s; a period of 0
    // or an unknown last contact never counts, and 3LL keeps the product in 64 bits.
    return t.activo && periodoMinutos > 0 && t.segundosDesdeContacto &&
           *t.segundosDesdeContacto > 3LL * periodoMinutos * 60;
}

} // namespace

TAvisosBandeja::TAvisosBandeja(QSystemTrayIcon& icono, bool mostrar, QObject* padre)
    : QObject(padre), icono_(icono), mostrar_(mostrar) {}

void TAvisosBandeja::Actualizar(bool ejecucionFallida, const std::vector<TEstadoTerminal>& estados,
                                int32_t periodoMinutos, bool notificar) {
    QStringList fallando, nuevos, perdidos;
    std::set<int32_t> enFallo, sinContacto;
    for (const TEstadoTerminal& t : estados) {
        const bool error = ConError(t), lejos = SinContacto(t, periodoMinutos);
        if (error || lejos) fallando << NombreYCausa(t);
        if (error) {
            enFallo.insert(t.id);
            if (!enFallo_.count(t.id)) nuevos << NombreYCausa(t);
        }
        if (lejos) {
            sinContacto.insert(t.id);
            if (!sinContacto_.count(t.id)) perdidos << Nombre(t);
        }
    }
    // Only the change from success to failure is new; a run that fails again stays silent.
    const bool nuevaFallida = ejecucionFallida && !ejecucionFallida_;
    enFallo_ = std::move(enFallo);
    sinContacto_ = std::move(sinContacto);
    ejecucionFallida_ = ejecucionFallida;

    enError_ = ejecucionFallida || !fallando.isEmpty();
    if (!enError_) {
        aviso_ = QStringLiteral("VelTiempoSync");
    } else if (!fallando.isEmpty()) {
        aviso_ =
            tr("VelTiempoSync: terminales con error:") + QLatin1Char('\n') + fallando.join(QLatin1Char('\n'));
    } else {
        aviso_ = tr("VelTiempoSync: la última sincronización ha fallado");
    }
    icono_.setIcon(enError_ ? IconoBandejaError() : IconoBandeja());
    icono_.setToolTip(aviso_);
    // The sets above already record these failures as known, so a call that does not notify also
    // keeps them from being announced later.
    if (!notificar) return;

    // One notification for whatever failed anew in this run; nothing for what was already failing.
    QStringList lineas;
    if (!nuevos.isEmpty()) lineas << tr("Error en los terminales:") << nuevos;
    if (!perdidos.isEmpty())
        lineas << tr("Sin contacto durante tres periodos de sincronización: %1")
                      .arg(perdidos.join(QStringLiteral(", ")));
    // A failed run with no terminal to blame still gets a line pointing to the log.
    if (nuevaFallida && lineas.isEmpty()) lineas << tr("El motivo está en el registro de VelTiempoSync.");
    if (lineas.isEmpty()) return;
    const QString titulo = tr("VelTiempoSync: no se ha podido sincronizar");
    const QString texto = lineas.join(QLatin1Char('\n'));
    // The signal is emitted even when balloon messages are off.
    if (mostrar_) icono_.showMessage(titulo, texto, QSystemTrayIcon::Warning);
    emit Notificado(titulo, texto);
}

} // namespace vts::ui
