#include "Main.h"

#include "Bandeja.h"
#include "Diagnostico.h"
#include "Encaje.h"
#include "Imagenes.h"
#include "ModeloTerminales.h"
#include "RejillaTerminales.h"
#include "RepositorioTerminales.h"
#include "Textos.h"
#include "ui_Main.h"

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace vts::ui {
TfrMain::TfrMain(TEntornoUI& entorno, QWidget* padre)
    : QWidget(padre), e_(entorno), ui_(std::make_unique<Ui::TfrMain>()),
      ejecuciones_(std::make_unique<TEjecuciones>(TConfigEjecuciones{
          {entorno.valores.RutaBaseDatos, entorno.ajustes.usuarioBD, entorno.ajustes.claveBD},
          entorno.dm.Protector(),
          entorno.reloj})),
      temporizador_([this] { IniciarEjecucion(TPeticionEjecucion::ETipoPeticion::Todos, false); }) {
    // The run's signals come from its worker as queued calls: the window only shows them.
    connect(ejecuciones_.get(), &TEjecuciones::EstadoCambiado, this, &TfrMain::EstadoEjecucion);
    connect(ejecuciones_.get(), &TEjecuciones::BarraCambiada, this, &TfrMain::BarraCambiada);
    connect(ejecuciones_.get(), &TEjecuciones::TerminalSincronizado, this,
            [this](const TResumenTerminal& t) { ultimaEjecucion_.push_back(t); });
    connect(ejecuciones_.get(), &TEjecuciones::NuevaVersion, this, [this](bool v) { aviso_.Mostrar(v); });
    connect(ejecuciones_.get(), &TEjecuciones::Terminada, this, &TfrMain::EjecucionTerminada);
    CargarRecursos();
    ui_->setupUi(this);
    PrepararControles();
    PrepararBandeja();
    aviso_.AlCambiar([this](bool visible) { ui_->lbNuevaVersion->setVisible(visible); });
    modelo_ = new TModeloTerminales(e_.dm.tbTerminales, this);
    // The same record of the last download that reached each terminal as the CLI's `status`.
    modelo_->FijarUltimoContacto(
        [this](int64_t id) { return UltimoContactoCorrecto(e_.dm, static_cast<int32_t>(id)); });
    ui_->dbgTerminales->setModel(modelo_);
    PrepararRejilla(*ui_->dbgTerminales);
    connect(ui_->dbgTerminales->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { SeleccionCambiada(); });
    modelo_->Recargar();
    SeleccionarFilaCursor();
}

TfrMain::~TfrMain() = default;

namespace {

// The status legend beside the grid, with the logo.
void MostrarImagenes(Ui::TfrMain& u) {
    MostrarImagen(*u.Image1, QStringLiteral(":/vts/logo.svg"), QSize(33, 41));
    const std::pair<QLabel*, EImagenEstado> leyenda[] = {{u.imgActivo, EImagenEstado::Activo},
                                                         {u.imgNoActivo, EImagenEstado::NoActivo},
                                                         {u.imgConfig, EImagenEstado::Config},
                                                         {u.imgOK, EImagenEstado::OK},
                                                         {u.imgError, EImagenEstado::Error}};
    for (auto [etiqueta, imagen] : leyenda)
        MostrarImagen(*etiqueta, RecursoImagen(imagen), QSize(16, 16));
}

// The desktop's sans-serif may be wider than the font the places were measured for: no caption is
// clipped. Labels placed by their top-left corner take the size of their caption; the banners grow
// to the right; the bars start after the widest gauge label and keep their right edge.
void EncajarRotulos(Ui::TfrMain& u) {
    for (QLabel* l : {u.lbVersion, u.lbGaugePrincipal, u.lbGaugeDescarga, u.lbGaugeEnvio, u.lbActivo,
                      u.lbNoActivo, u.lbConfig, u.lbOK, u.lbError})
        l->adjustSize();
    u.lbNuevaVersion->ensurePolished();
    const int aviso =
        std::min(u.lbNuevaVersion->sizeHint().width(), u.bSincronizar->x() - 4 - u.lbNuevaVersion->x());
    if (aviso > u.lbNuevaVersion->width()) u.lbNuevaVersion->resize(aviso, u.lbNuevaVersion->height());
    EncajarTexto(*u.lbNuevaVersion);
    u.lbSincronizando->ensurePolished();
    const int banner = u.lbSincronizando->fontMetrics().horizontalAdvance(u.lbSincronizando->text()) + 6;
    if (banner > u.lbSincronizando->width()) u.lbSincronizando->resize(banner, u.lbSincronizando->height());
    int inicioBarras = u.GaugePrincipal->x();
    for (QLabel* l : {u.lbGaugePrincipal, u.lbGaugeDescarga, u.lbGaugeEnvio})
        inicioBarras = std::max(inicioBarras, l->geometry().right() + 5);
    for (QProgressBar* b : {u.GaugePrincipal, u.GaugeDescarga, u.GaugeEnvio})
        b->setGeometry(inicioBarras, b->y(), b->geometry().right() + 1 - inicioBarras, b->height());
}

void PonerIconos(Ui::TfrMain& u) {
    const std::pair<QAbstractButton*, const char*> botones[] = {
        {u.bSincronizar, "sincronizar"},
        {u.bConfiguracion, "configuracion"},
        {u.bOcultar, "ocultar"},
        {u.bbSalir, "salir"},
        {u.bModificarTerminal, "modificar-terminal"},
        {u.bSincronizarTerminal, "sincronizar-terminal"},
        {u.bBuscarMarcajes, "buscar"},
        {u.bBorrarTerminal, "borrar"},
        {u.bAyuda, "ayuda"}};
    for (auto [boton, icono] : botones) {
        boton->setIcon(Icono(icono));
        boton->setIconSize(QSize(16, 16));
    }
    u.bSincronizar->setIconSize(QSize(24, 24));
    u.bConfiguracion->setIconSize(QSize(24, 24));
}

// The new-version notice and the run's banner and bars appear only when there is something to say.
void OcultarAvisosYBarras(Ui::TfrMain& u) {
    for (QWidget* w : {static_cast<QWidget*>(u.lbNuevaVersion), static_cast<QWidget*>(u.lbSincronizando),
                       static_cast<QWidget*>(u.lbGaugePrincipal), static_cast<QWidget*>(u.GaugePrincipal),
                       static_cast<QWidget*>(u.lbGaugeDescarga), static_cast<QWidget*>(u.GaugeDescarga),
                       static_cast<QWidget*>(u.lbGaugeEnvio), static_cast<QWidget*>(u.GaugeEnvio)})
        w->hide();
}

} // namespace

void TfrMain::PrepararControles() {
    PrepararVentana();
    auto& u = *ui_;
    MostrarImagenes(u);
    EncajarRotulos(u);
    PonerIconos(u);
    EncajarBotones(*this);
    OcultarAvisosYBarras(u);
    u.lbNuevaVersion->installEventFilter(this);
    ConectarBotones();
}

void TfrMain::PrepararVentana() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The desktop's sans-serif at the window's pixel height; the titles carry their own size.
    QFont fuente = font();
    fuente.setPixelSize(11);
    setFont(fuente);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, QColor(237, 237, 237));
    paleta.setColor(QPalette::WindowText, Qt::black);
    setPalette(paleta);
    setAutoFillBackground(true);
    setFixedSize(959, 350);
}

void TfrMain::ConectarBotones() {
    auto& u = *ui_;
    connect(u.bSincronizar, &QAbstractButton::clicked, this, &TfrMain::bSincronizarClick);
    connect(u.bConfiguracion, &QAbstractButton::clicked, this, &TfrMain::bConfiguracionClick);
    connect(u.bOcultar, &QAbstractButton::clicked, this, &TfrMain::bOcultarClick);
    connect(u.bbSalir, &QAbstractButton::clicked, this, &TfrMain::bbSalirClick);
    connect(u.bModificarTerminal, &QAbstractButton::clicked, this, &TfrMain::bModificarTerminalClick);
    connect(u.bSincronizarTerminal, &QAbstractButton::clicked, this, &TfrMain::bSincronizarTerminalClick);
    connect(u.bBuscarMarcajes, &QAbstractButton::clicked, this, &TfrMain::bBuscarMarcajesClick);
    connect(u.bDescargarTodosMarcajes, &QAbstractButton::clicked, this,
            &TfrMain::bDescargarTodosMarcajesClick);
    connect(u.bBorrarTerminal, &QAbstractButton::clicked, this, &TfrMain::bBorrarTerminalClick);
    connect(u.bImportarTerminales, &QAbstractButton::clicked, this, &TfrMain::bImportarTerminalesClick);
    connect(u.bAyuda, &QAbstractButton::clicked, this, &TfrMain::bAyudaClick);
    connect(u.dbgTerminales, &QAbstractItemView::doubleClicked, this, &TfrMain::dbgTerminalesDblClick);
}

void TfrMain::PrepararBandeja() {
    hayBandeja_ = e_.bandejaDisponible.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    bandeja_ = new QSystemTrayIcon(IconoBandeja(), this);
    menu_ = new QMenu(this);
    mostrar1_ = menu_->addAction(QStringLiteral("Ocultar"));
    menu_->addSeparator();
    cerrar1_ = menu_->addAction(QStringLiteral("Cerrar"));
    connect(mostrar1_, &QAction::triggered, this, &TfrMain::Mostrar1Click);
    connect(cerrar1_, &QAction::triggered, this, &TfrMain::Cerrar1Click);
    // The right button opens the menu; a left click or a double-click does nothing.
    bandeja_->setContextMenu(menu_);
    if (hayBandeja_) bandeja_->show();
    setWindowIcon(IconoBandeja());
    avisos_ = new TAvisosBandeja(*bandeja_, hayBandeja_, this);
}

void TfrMain::FormCreate() {
    // On the run object's worker: the window's thread never waits for the service.
    ejecuciones_->ComprobarVersion(e_.valores, e_.transporte);
    LeerPeriodoActualizacion();
    ActualizarTemporizador();
    ActualizarBandeja(false, false);
}

void TfrMain::ActualizarBandeja(bool ejecucionFallida, bool notificar) {
    try {
        // A new snapshot, which sees what the run's attachment has committed.
        e_.dm.ConfirmarEscritura();
        const auto minutos = static_cast<int32_t>(temporizador_.Intervalo() / 60000);
        avisos_->Actualizar(ejecucionFallida, EstadoTerminales(e_.dm, e_.reloj.Ahora(), minutos), minutos,
                            notificar);
    } catch (const std::exception& ex) {
        diag::Aviso("tray", std::string("terminal states not read: ") + ex.what());
    }
}

void TfrMain::LeerPeriodoActualizacion() {
    temporizador_.FijarIntervalo(TArranque::LeerPeriodoActualizacion(e_.dm, e_.valores));
}

void TfrMain::Detener() {
    ++pausas_;
    ActualizarTemporizador();
}

void TfrMain::Reanudar() {
    if (pausas_ > 0) --pausas_;
    ActualizarTemporizador();
}

void TfrMain::ActualizarTemporizador() {
    // Enabling starts the countdown afresh.
    temporizador_.Habilitar(pausas_ == 0 && !Sincronizando() && !cerrarAplicacion_);
}

void TfrMain::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (evento->spontaneous()) return;
    if (QScreen* pantalla = screen())
        move(pantalla->availableGeometry().center() - frameGeometry().center() + pos());
    // After the window has appeared, so the dialog that may open comes up over it.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrMain::closeEvent(QCloseEvent* evento) {
    if (cerrarAplicacion_ && !Sincronizando()) {
        bandeja_->hide();
        evento->accept();
        emit AplicacionTerminada();
        return;
    }
    evento->ignore();
    // A confirmed exit during a run waits for the run's end; any other close hides.
    if (!cerrarAplicacion_) Ocultar();
}

bool TfrMain::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui_->lbNuevaVersion && evento->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
        lbNuevaVersionClick();
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

void TfrMain::Ocultar() {
    if (hayBandeja_) {
        hide();
        mostrar1_->setText(QStringLiteral("Mostrar"));
    } else {
        // Without a notification area a hidden window could not be shown again.
        showMinimized();
    }
}

void TfrMain::Mostrar() {
    showNormal();
    raise();
    activateWindow();
    mostrar1_->setText(QStringLiteral("Ocultar"));
}

void TfrMain::bOcultarClick() {
    Ocultar();
}

void TfrMain::Mostrar1Click() {
    if (isVisible() && !isMinimized()) {
        Ocultar();
    } else {
        Mostrar();
    }
}

void TfrMain::bbSalirClick() {
    if (!e_.ui.Pregunta("Dejarán de sincronizarse marcajes con VelTiempo.\r\n¿Desea cerrar VelTiempoSync?"))
        return;
    Terminar();
}

void TfrMain::Terminar() {
    cerrarAplicacion_ = true;
    temporizador_.Habilitar(false);
    // The run in progress ends at its next safe point (between terminals, batches or records).
    ejecuciones_->SolicitarParada();
    if (Sincronizando()) {
        salidaPendiente_ = true; // closes when the run has ended
    } else {
        close();
    }
}

void TfrMain::BarraCambiada(EBarra barra, int posicion, int maximo) {
    QProgressBar* b = barra == EBarra::Principal  ? ui_->GaugePrincipal
                      : barra == EBarra::Descarga ? ui_->GaugeDescarga
                                                  : ui_->GaugeEnvio;
    // A phase with nothing to do (a maximum of 0) shows an empty bar, not a busy indicator.
    maximo = std::max(1, maximo);
    if (b->maximum() != maximo) b->setMaximum(maximo);
    b->setValue(posicion);
}

void TfrMain::EstadoEjecucion(bool s) {
    auto& u = *ui_;
    for (QWidget* w : {static_cast<QWidget*>(u.lbGaugePrincipal), static_cast<QWidget*>(u.GaugePrincipal),
                       static_cast<QWidget*>(u.lbGaugeDescarga), static_cast<QWidget*>(u.GaugeDescarga),
                       static_cast<QWidget*>(u.lbGaugeEnvio), static_cast<QWidget*>(u.GaugeEnvio),
                       static_cast<QWidget*>(u.lbSincronizando)})
        w->setVisible(s);
    // Every command waits for the run, except those that touch neither the store nor a terminal.
    const QWidget* libres[] = {u.bbSalir, u.bOcultar, u.bAyuda};
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->window() == this && std::find(std::begin(libres), std::end(libres), b) == std::end(libres))
            b->setEnabled(!s);
    ActualizarTemporizador();
    if (s) {
        // The window's attachment holds no snapshot while the run goes on (it reads nothing
        // meanwhile): the row versions the run replaces are cleaned by the run's own reads, not
        // left for the window's first read after it.
        try {
            e_.dm.ConfirmarEscritura(ConfirmacionVentana());
        } catch (...) {
            // The next refresh commits again.
            diag::Aviso("ventana", "committing before the run: " + diag::TextoExcepcionActual());
        }
        ultimaEjecucion_.clear();
        for (QProgressBar* b : {u.GaugePrincipal, u.GaugeDescarga, u.GaugeEnvio})
            b->setValue(0);
        return;
    }
    // The run has ended: an exit confirmed meanwhile closes the window now.
    if (salidaPendiente_) {
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    try {
        // The run wrote through its own attachment: the grid reads the rows again.
        if (idSeleccionado_ >= 0) e_.dm.tbTerminales.Localizar(idSeleccionado_);
        RefrescarTerminales();
    } catch (...) {
        // A failed re-read leaves the grid as it was; the next refresh tries again.
        diag::Aviso("ventana", "re-reading the terminals after the run: " + diag::TextoExcepcionActual());
    }
}

void TfrMain::EjecucionTerminada(const TResultadoEjecucion& r) {
    using ETipoPeticion = TPeticionEjecucion::ETipoPeticion;
    // Every run over terminals, the timer's too, updates the icon; one that did not start leaves it.
    if ((r.tipo == ETipoPeticion::Todos || r.tipo == ETipoPeticion::Terminal) &&
        (r.fin == EFinEjecucion::Hecha || r.fin == EFinEjecucion::Fallida) && !salidaPendiente_) {
        ultimaFallida_ = r.fin == EFinEjecucion::Fallida;
        ActualizarBandeja(ultimaFallida_, true);
    }
    // The dialogs answer for the runs they started; a run of the timer is in the log only.
    if ((r.tipo != ETipoPeticion::Todos && r.tipo != ETipoPeticion::Terminal) || !ejecucionDelOperador_ ||
        salidaPendiente_)
        return;
    ejecucionDelOperador_ = false;
    if (!AvisarSiNoEmpezo(r, e_.ui) && r.fin == EFinEjecucion::Fallida)
        e_.ui.MensajeError(
            tr("No se ha podido sincronizar. El motivo está en el registro de VelTiempoSync.").toStdString());
}

void TfrMain::IniciarEjecucion(TPeticionEjecucion::ETipoPeticion tipo, bool porOperador) {
    if (Sincronizando() || cerrarAplicacion_) return;
    TPeticionEjecucion p;
    p.tipo = tipo;
    if (tipo != TPeticionEjecucion::ETipoPeticion::Todos)
        p.idTerminal = IdTerminalActual(e_.dm.tbTerminales).value_or(0);
    ejecucionDelOperador_ = porOperador;
    ejecuciones_->Iniciar(p, e_.valores, e_.transporte);
}

void TfrMain::SeleccionCambiada() {
    const int fila = ui_->dbgTerminales->currentIndex().row();
    const int64_t id = modelo_->IdDeFila(fila);
    if (id < 0) return;
    idSeleccionado_ = id;
    Protegido([&] { e_.dm.tbTerminales.Localizar(id); });
    modelo_->FijarFilaActual(fila);
}

void TfrMain::SeleccionarFilaCursor() {
    TTablaCursor& tb = e_.dm.tbTerminales;
    const int64_t id = IdTerminalActual(tb).value_or(-1);
    const int fila = modelo_->FilaDeId(id);
    if (fila < 0) return;
    ui_->dbgTerminales->setCurrentIndex(modelo_->index(fila, 0));
    ui_->dbgTerminales->selectionModel()->select(
        modelo_->index(fila, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    idSeleccionado_ = id;
    modelo_->FijarFilaActual(fila);
}

void TfrMain::CambiosDeOtroPrograma() {
    RefrescarTerminales();
    ActualizarBandeja(ultimaFallida_, true);
}

void TfrMain::RefrescarTerminales() {
    // The window's attachment reads in a snapshot of its own: a commit (no write is pending)
    // starts a new one that sees what the run's attachment has committed since. With a query of a
    // dialog still streaming rows the commit keeps the snapshot; the refresh after the dialog sees.
    e_.dm.ConfirmarEscritura(ConfirmacionVentana());
    e_.dm.tbTerminales.Refrescar();
    modelo_->Recargar();
    SeleccionarFilaCursor();
}

} // namespace vts::ui
