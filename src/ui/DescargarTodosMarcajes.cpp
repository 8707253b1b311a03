/*
 * The dialog starts a full-download run for the current terminal, shows its progress and moves
 * among three panels of one stacked widget: start, downloading and done. `descargando_` is set
 * only once the run object accepts the request and is cleared when that run's end arrives. While
 * it is set, reject becomes a cancel request and the close box is ignored. The run object's
 * progress and end signals stay connected for the dialog's life and are filtered by that flag and
 * by the run type.
 */
#include "DescargarTodosMarcajes.h"

#include "DescargaCompleta.h"
#include "Dialogos.h"
#include "Imagenes.h"
#include "RepositorioTerminales.h"
#include "Textos.h"
#include "ui_DescargarTodosMarcajes.h"

#include <QCloseEvent>

#include <algorithm>

namespace vts::ui {

TfrmDescargarTodosMarcajes::TfrmDescargarTodosMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones,
                                                       QWidget* padre)
    : QDialog(padre), e_(entorno), ejecuciones_(ejecuciones),
      ui_(std::make_unique<Ui::TfrmDescargarTodosMarcajes>()) {
    CargarRecursos();
    ui_->setupUi(this);
    PrepararDialogo(*this);
    auto& u = *ui_;
    QFont grande = font();
    // The large bold font is set on the dialog, so child widgets without a font of their own
    // inherit it.
    grande.setPixelSize(16);
    grande.setBold(true);
    setFont(grande);
    u.bDescargar->setIcon(Icono("descargar"));
    u.bCancelar->setIcon(Icono("cancelar"));
    u.bCancelarDescarga->setIcon(Icono("cancelar"));
    u.bAceptar->setIcon(Icono("guardar"));
    MostrarImagen(*u.imgDescarga, QStringLiteral(":/vts/botones/descargar.svg"), QSize(32, 32));
    // Starts on 0 to 100 with the percentage shown; Progreso replaces the maximum with the
    // terminal's count once it is known.
    u.GaugeTerminal->setRange(0, 100);
    u.GaugeTerminal->setValue(0);
    u.GaugeTerminal->setTextVisible(true);
    u.GaugeTerminal->setFormat(QStringLiteral("%p%"));
    u.GaugeTerminal->setMinimumWidth(420);
    // Blue on every style and theme, with the percentage legible over it.
    u.GaugeTerminal->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #7a8593; border-radius: 2px; background: palette(base); "
        "text-align: center; min-height: 22px; }"
        "QProgressBar::chunk { background-color: #1f5fa8; }"));
    u.bDescargar->setDefault(true);
    u.pnPaneles->setCurrentWidget(u.gbInicio);

    connect(u.bDescargar, &QPushButton::clicked, this, &TfrmDescargarTodosMarcajes::bDescargarClick);
    // Both cancel buttons go through reject, which cancels during a download and closes the dialog
    // otherwise.
    connect(u.bCancelar, &QPushButton::clicked, this, &TfrmDescargarTodosMarcajes::reject);
    connect(u.bCancelarDescarga, &QPushButton::clicked, this, &TfrmDescargarTodosMarcajes::reject);
    connect(u.bAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(&ejecuciones_, &TEjecuciones::ProgresoDescarga, this, &TfrmDescargarTodosMarcajes::Progreso);
    connect(&ejecuciones_, &TEjecuciones::Terminada, this, &TfrmDescargarTodosMarcajes::DescargaTerminada);
}

TfrmDescargarTodosMarcajes::~TfrmDescargarTodosMarcajes() = default;

void TfrmDescargarTodosMarcajes::bDescargarClick() {
    if (descargando_) return;
    auto& u = *ui_;
    TPeticionEjecucion p;
    p.tipo = TPeticionEjecucion::ETipoPeticion::DescargaCompleta;
    // Without a current terminal the id is 0; the worker then fails to find it and the run ends as
    // Fallida.
    p.idTerminal = IdTerminalActual(e_.dm.tbTerminales).value_or(0);
    // Cleared before the request, so the flag reflects only this attempt.
    descargaCancelada_ = false;
    // When the run object refuses, the start panel stays and nothing is shown.
    if (!ejecuciones_.Iniciar(p, e_.valores, e_.transporte)) return;
    descargando_ = true;
    u.GaugeTerminal->setValue(0);
    u.pnPaneles->setCurrentWidget(u.gbDescargando);
    u.bCancelarDescarga->setFocus();
}

void TfrmDescargarTodosMarcajes::bCancelarDescargaClick() {
    descargaCancelada_ = true;
    // The flag records the request even when no download runs; the run object hears of it only
    // while one does.
    if (descargando_) ejecuciones_.CancelarDescarga();
}

void TfrmDescargarTodosMarcajes::Progreso(int procesados, int total) {
    if (!descargando_) return;
    // A terminal may deliver more records than the total it announced.
    auto& barra = *ui_->GaugeTerminal;
    // For example, with an announced total of 100 and 120 records processed, the maximum becomes
    // 120 and the bar ends full. Before any total arrives (0 and 0) the maximum is 1, since a 0 to
    // 0 range makes Qt show a busy bar.
    const int maximo = std::max({total, procesados, 1});
    if (barra.maximum() != maximo) barra.setMaximum(maximo);
    barra.setValue(procesados);
}

void TfrmDescargarTodosMarcajes::DescargaTerminada(const TResultadoEjecucion& r) {
    if (!descargando_ || r.tipo != TPeticionEjecucion::ETipoPeticion::DescargaCompleta) return;
    descargando_ = false;
    auto& u = *ui_;
    switch (r.fin) {
    case EFinEjecucion::OtroProceso:
        // Nothing started: the operator may try again once the other run is over.
        u.pnPaneles->setCurrentWidget(u.gbInicio);
        e_.ui.Mensaje(textos::kSincronizacionEnOtroProceso);
        return;
    case EFinEjecucion::SinBloqueo:
        u.pnPaneles->setCurrentWidget(u.gbInicio);
        e_.ui.MensajeError(r.texto);
        return;
    // With `descargando_` cleared, Cancelar now closes the dialog from the progress panel.
    case EFinEjecucion::Fallida:
        // The engine's text is in the log; what was stored stays; the progress panel stays.
        e_.ui.MensajeError(
            tr("No se ha podido completar la descarga. El motivo está en el registro de VelTiempoSync.")
                .toStdString());
        return;
    case EFinEjecucion::Hecha:
        break;
    }
    // Nothing to show without the download's outcome.
    if (!r.descarga) return;
    switch (r.descarga->fin) {
    case EFinDescargaCompleta::Completada:
        u.pnPaneles->setCurrentWidget(u.gbDescargado);
        u.bAceptar->setDefault(true);
        u.bAceptar->setFocus();
        break;
    case EFinDescargaCompleta::Cancelada:
        // The operator's cancel has taken effect; the dialog closes with a rejected result.
        QDialog::reject();
        break;
    case EFinDescargaCompleta::ErrorConexion:
    case EFinDescargaCompleta::InicioFallido:
        // Recorded on the terminal row (or nothing to record); the operator closes the dialog.
        break;
    }
}

void TfrmDescargarTodosMarcajes::reject() {
    if (descargando_) {
        bCancelarDescargaClick();
        return;
    }
    QDialog::reject();
}

void TfrmDescargarTodosMarcajes::closeEvent(QCloseEvent* evento) {
    if (descargando_) {
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

// The size follows the contents before centring; the dialog is modal and freed on return.
void MostrarDescargarTodosMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre) {
    TfrmDescargarTodosMarcajes dialogo(entorno, ejecuciones, padre);
    dialogo.adjustSize();
    Centrar(dialogo, padre);
    dialogo.exec();
}

} // namespace vts::ui
