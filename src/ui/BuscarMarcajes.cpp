/*
 * The dialog builds a punch filter from its controls, shows the matching rows through the grid
 * model and counts them a moment later, on a zero-delay timer, so the first rows appear before the
 * count. The resend button starts a resend run on the run object and disables the dialog.
 * ReenvioTerminado then re-enables it, commits, searches again and counts what the service still
 * refuses. `buscado_` and `cuentaPendiente_` tie each count to the search whose rows are shown,
 * and `reenviando_` and `reenviado_` tie a run's end to the resend this dialog began.
 */
#include "BuscarMarcajes.h"

#include "Consulta.h"
#include "DModPrincipal.h"
#include "Dialogos.h"
#include "FallosOperador.h"
#include "Imagenes.h"
#include "ModeloMarcajes.h"
#include "RepositorioTerminales.h"
#include "Textos.h"
#include "ui_BuscarMarcajes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

namespace vts::ui {
namespace {

// The items of the state list, in their order.
constexpr EEstadoEnvio kEstados[] = {EEstadoEnvio::Todos, EEstadoEnvio::Pendiente, EEstadoEnvio::EnviadoOK,
                                     EEstadoEnvio::Error};
// Both date entries get this as their minimum; an entry standing on it holds no date, and the
// special value text shows it blank.
const QDate kSinFecha(1900, 1, 1);

// Gives the entry's day as a date, or nullopt when it stands on its minimum, so the filter leaves
// that bound open.
std::optional<TFechaHora> Fecha(const QDateEdit& d) {
    if (!TfrmBuscarMarcajes::TieneFecha(d)) return std::nullopt;
    const QDate f = d.date();
    return TFechaHora::De(f.year(), f.month(), f.day());
}

} // namespace

TfrmBuscarMarcajes::TfrmBuscarMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre)
    : QDialog(padre), e_(entorno), ejecuciones_(ejecuciones), ui_(std::make_unique<Ui::TfrmBuscarMarcajes>()),
      modelo_(new TModeloMarcajes(this)) {
    CargarRecursos();
    ui_->setupUi(this);
    PrepararDialogo(*this);
    auto& u = *ui_;
    u.bBuscar->setIcon(Icono("buscar"));
    u.bCancelar->setIcon(Icono("cancelar"));
    u.bReintentarEnvio->setIcon(Icono("reintentar"));
    u.cbEstado->addItems(
        {QString(), QStringLiteral("Pendiente"), QStringLiteral("Enviado OK"), QStringLiteral("Error")});
    for (QDateEdit* d : {u.deFechaDesde, u.deFechaHasta}) {
        // Qt shows the special value text whenever the date equals the minimum, so setting the
        // minimum first makes VaciarFecha show the blank text.
        d->setMinimumDate(kSinFecha);
        d->setSpecialValueText(QStringLiteral(" "));
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        VaciarFecha(*d);
        // Delete or Backspace over the whole entry leaves it without a date.
        d->installEventFilter(this);
    }
    // Hidden until CompletarCuenta has a count for which MostrarReintentoEnvio allows it.
    u.bReintentarEnvio->hide();

    u.dbgMarcajes->setModel(modelo_);
    connect(modelo_, &TModeloMarcajes::ErrorLectura, this,
            [this](const QString& texto) { e_.ui.MensajeError(texto.toStdString()); });
    u.dbgMarcajes->setSelectionBehavior(QAbstractItemView::SelectRows);
    u.dbgMarcajes->setSelectionMode(QAbstractItemView::SingleSelection);
    u.dbgMarcajes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    u.dbgMarcajes->verticalHeader()->setDefaultSectionSize(u.dbgMarcajes->fontMetrics().height() + 6);
    // Columns whose AnchoColumna is 0 or less take this width: a full date-time sample in the
    // grid's font plus 16 pixels.
    const int anchoFecha =
        u.dbgMarcajes->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16;
    for (int c = 0; c < TModeloMarcajes::NumColumnas; ++c) {
        const int ancho = TModeloMarcajes::AnchoColumna(c);
        u.dbgMarcajes->setColumnWidth(c, ancho > 0 ? ancho : anchoFecha);
    }
    u.dbgMarcajes->setMinimumSize(720, 300);

    connect(u.bBuscar, &QPushButton::clicked, this, &TfrmBuscarMarcajes::bBuscarClick);
    connect(u.bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(u.bReintentarEnvio, &QPushButton::clicked, this, &TfrmBuscarMarcajes::bReintentarEnvioClick);

    const TConfiguracionTerminal terminal = LeerConfiguracionFila(e_.dm.tbTerminales);
    u.edCodTerminal->setText(QString::fromStdString(terminal.codigo));
    u.edNombreTerminal->setText(QString::fromStdString(terminal.descripcion));
    u.cbEstado->setCurrentIndex(1); // "Pendiente"
    // The connection lasts for the dialog's life and hears every run's end, hence the checks at
    // the top of ReenvioTerminado.
    connect(&ejecuciones_, &TEjecuciones::Terminada, this, &TfrmBuscarMarcajes::ReenvioTerminado);
}

TfrmBuscarMarcajes::~TfrmBuscarMarcajes() = default;

bool TfrmBuscarMarcajes::TieneFecha(const QDateEdit& fecha) {
    return fecha.date() != fecha.minimumDate();
}

void TfrmBuscarMarcajes::VaciarFecha(QDateEdit& fecha) {
    fecha.setDate(fecha.minimumDate());
}

// Delete or Backspace clears the entry only with the cursor in the first section, the day in
// "dd/MM/yyyy"; returning true keeps the key from the editor. Any other key or object goes on to
// the base filter.
bool TfrmBuscarMarcajes::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        auto* fecha = qobject_cast<QDateEdit*>(objeto);
        if (fecha && (tecla == Qt::Key_Delete || tecla == Qt::Key_Backspace) &&
            fecha->currentSectionIndex() == 0) {
            VaciarFecha(*fecha);
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

TFiltroMarcajes TfrmBuscarMarcajes::Filtro() const {
    const auto& u = *ui_;
    TFiltroMarcajes f;
    // Without a current terminal the filter carries id 0.
    f.idTerminal = IdTerminalActual(e_.dm.tbTerminales).value_or(0);
    f.codUsuario = u.edCodUsuario->text().toStdString();
    f.desde = Fecha(*u.deFechaDesde);
    f.hasta = Fecha(*u.deFechaHasta);
    f.tipoIncidencia = u.edTipoIncidencia->text().toStdString();
    f.estado = kEstados[std::max(0, u.cbEstado->currentIndex())];
    f.descripcion = u.edDescripcion->text().toStdString();
    return f;
}

// The filter is kept in `buscado_` before the query opens, so the later count and the resend
// button's visibility use the same filter as the rows shown. Abrir may throw: bBuscarClick reports
// it, while MostrarBuscarMarcajes lets it escape. The query object passes to the model, which
// reads from it as the grid scrolls.
void TfrmBuscarMarcajes::EjecutarBusqueda() {
    auto& u = *ui_;
    buscado_ = Filtro();
    auto consulta = std::make_unique<TConsulta>(e_.dm);
    consulta->SQL(SQLBusqueda(buscado_));
    modelo_->Vaciar();
    u.lbNumRegistros->setText(QStringLiteral("-----"));
    u.bReintentarEnvio->hide();
    consulta->Abrir();
    modelo_->Mostrar(std::move(consulta));
    // The flag lets CompletarCuenta also be called directly, as ReenvioTerminado does; the timer's
    // later call then finds it cleared and returns.
    cuentaPendiente_ = true;
    QTimer::singleShot(0, this, &TfrmBuscarMarcajes::CompletarCuenta);
}

void TfrmBuscarMarcajes::CompletarCuenta() {
    if (!cuentaPendiente_) return;
    cuentaPendiente_ = false;
    try {
        const int32_t n = e_.dm.ContarRegistros(SQLCuentaBusqueda(buscado_));
        ui_->lbNumRegistros->setText(QString::number(n));
        ui_->bReintentarEnvio->setVisible(MostrarReintentoEnvio(buscado_, n));
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    }
}

void TfrmBuscarMarcajes::bBuscarClick() {
    try {
        EjecutarBusqueda();
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    }
}

void TfrmBuscarMarcajes::bReintentarEnvioClick() {
    // Ignored while this dialog's resend or any other run is in progress.
    if (reenviando_ || ejecuciones_.EnCurso()) return;
    if (!e_.ui.Pregunta(textos::kPreguntaReintento)) return;
    // The rows reset are those of the filter as the controls stand now, as the question says.
    TPeticionEjecucion p;
    p.tipo = TPeticionEjecucion::ETipoPeticion::Reenvio;
    p.filtro = Filtro();
    p.idTerminal = p.filtro.idTerminal;
    // Iniciar refuses while a run is going, after a stop request or once closed; the dialog then
    // stays as it was.
    if (!ejecuciones_.Iniciar(p, e_.valores, e_.transporte)) return;
    // The filter sent is kept for the end of the run, where the refused punches are counted with
    // it.
    reenviado_ = p.filtro;
    reenviando_ = true;
    setEnabled(false);
    e_.ui.CursorEspera(true);
}

void TfrmBuscarMarcajes::ReenvioTerminado(const TResultadoEjecucion& r) {
    // Only the end of the resend this dialog started counts; other runs' ends, and downloads, are
    // ignored.
    if (!reenviando_ || r.tipo != TPeticionEjecucion::ETipoPeticion::Reenvio) return;
    reenviando_ = false;
    e_.ui.CursorEspera(false);
    setEnabled(true);
    // A failure is in the log; the grid shows how the punches stand.
    AvisarSiNoEmpezo(r, e_.ui);
    // The operator's filter back on the grid with the verdicts, read in a new snapshot of the
    // dialog's attachment (the run wrote through its own): the grid's query goes first.
    modelo_->Vaciar();
    try {
        e_.dm.ConfirmarEscritura();
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    }
    // The search queues its count on the timer; counting at once fills the label now, and the
    // timer's call later finds nothing pending. A failed search is reported inside bBuscarClick,
    // so the count then finds its flag already cleared.
    bBuscarClick();
    CompletarCuenta();
    // Only a run that did its work reports numbers; failures and runs that never started have
    // already been handled above.
    if (r.fin != EFinEjecucion::Hecha) return;
    // The outcome in numbers: the punches of the resend's filter the service still refuses.
    try {
        // A copy of the resend's filter narrowed to Error. The qualified name reaches the free
        // search function rather than this dialog's member. For example, 0 gives the "all
        // accepted" message and 3 gives "…sigue rechazando: 3".
        TFiltroMarcajes rechazados = reenviado_;
        rechazados.estado = EEstadoEnvio::Error;
        const int32_t siguen = vts::EjecutarBusqueda(e_.dm, rechazados).encontrados;
        e_.ui.Mensaje(siguen == 0
                          ? tr("Reenvío terminado: VelTiempo ha aceptado todos los marcajes.").toStdString()
                          : tr("Reenvío terminado. Marcajes que VelTiempo sigue rechazando: %1")
                                .arg(siguen)
                                .toStdString());
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    }
}

void TfrmBuscarMarcajes::reject() {
    // The resend's run goes on to its end; the dialog closes after it.
    if (reenviando_) return;
    QDialog::reject();
}

// The first search runs before the dialog is sized, so its size is fixed with the grid filled. The
// dialog lives on the stack and is destroyed when exec returns.
void MostrarBuscarMarcajes(TEntornoUI& entorno, TEjecuciones& ejecuciones, QWidget* padre) {
    TfrmBuscarMarcajes dialogo(entorno, ejecuciones, padre);
    dialogo.EjecutarBusqueda(); // a failure here escapes: the dialog is not shown
    dialogo.adjustSize();
    dialogo.setFixedSize(dialogo.size());
    Centrar(dialogo, padre);
    dialogo.exec();
}

} // namespace vts::ui
