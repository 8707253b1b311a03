#include "TerminalesEdit.h"

#include "AjustesTerminal.h"
#include "CamposEstado.h"
#include "ConfiguracionTerminal.h"
#include "DModPrincipal.h"
#include "Dialogos.h"
#include "Esquema.h"
#include "FallosOperador.h"
#include "FueraDelHilo.h"
#include "Imagenes.h"
#include "RepositorioTerminales.h"
#include "ui_TerminalesEdit.h"

#include <QLocale>

#include <optional>

namespace vts::ui {
namespace {

QString Texto(const std::string& texto) {
    return QString::fromStdString(texto);
}

// A run's outcome as the dialog shows it: nothing when that step never ran.
QString TextoFecha(const std::optional<TFechaHora>& fecha) {
    return fecha ? Texto(TextoFechaHora(TValor(*fecha), QLocale())) : QString();
}
QString TextoNumero(const std::optional<TFechaHora>& fecha, int32_t numero) {
    return fecha ? QString::number(numero) : QString();
}

} // namespace

TfrmTerminalesEdit::TfrmTerminalesEdit(TEntornoUI& entorno, QWidget* padre)
    : QDialog(padre), e_(entorno), ui_(std::make_unique<Ui::TfrmTerminalesEdit>()) {
    CargarRecursos();
    ui_->setupUi(this);
    PrepararDialogo(*this);
    auto& u = *ui_;
    u.bGuardar->setIcon(Icono("guardar"));
    u.bCancelar->setIcon(Icono("cancelar"));
    u.bProbarConexion->setIcon(Icono("probar"));
    u.dbeCodTerminal->setMinimumWidth(260);
    // The address controls keep their room while hidden: choosing another connection type never
    // changes the dialog's size.
    for (QWidget* w :
         {static_cast<QWidget*>(u.lbDireccionConexion), static_cast<QWidget*>(u.dbeDireccionConexionIP),
          static_cast<QWidget*>(u.dbcbDireccionConexionCOM)}) {
        QSizePolicy politica = w->sizePolicy();
        politica.setRetainSizeWhenHidden(true);
        w->setSizePolicy(politica);
    }

    // Terminal types: names shown, codes stored.
    for (const TTipoTerminal& tipo : LeerTiposTerminal(e_.dm))
        u.dbcbTipoTerminal->addItem(Texto(tipo.nombre), Texto(tipo.codigo));
    for (const char* tipo : {kConexionIP, kConexionCOM, kConexionUSB})
        u.dbcbTipoConexion->addItem(QString::fromLatin1(tipo));
    // COM1..COM8 are the ports of the settings; a device path (/dev/ttyUSB0) may be typed instead.
    for (int i = 1; i <= 8; ++i)
        u.dbcbDireccionConexionCOM->addItem(QStringLiteral("COM%1").arg(i));
    u.dbcbDireccionConexionCOM->setInsertPolicy(QComboBox::NoInsert);

    connect(u.dbchkActivo, &QCheckBox::toggled, this, [this](bool activo) {
        if (!cargando_) AsignarActivoTerminal(e_.dm.tbTerminales, activo);
    });
    connect(u.dbcbTipoTerminal, &QComboBox::currentIndexChanged, this, [this](int i) {
        Asignar(EDatoTerminal::TipoTerminal,
                i < 0 ? QString() : ui_->dbcbTipoTerminal->itemData(i).toString());
    });
    connect(u.dbeIdTerminal, &QLineEdit::textEdited, this,
            [this](const QString& t) { Asignar(EDatoTerminal::IdTerminal, t); });
    connect(u.dbcbTipoConexion, &QComboBox::currentIndexChanged, this, [this](int) {
        Asignar(EDatoTerminal::TipoConexion, ui_->dbcbTipoConexion->currentText());
        dbcbTipoConexionChange();
    });
    // Both address controls edit the same value, so switching the type keeps the text.
    connect(u.dbcbDireccionConexionCOM, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        Asignar(EDatoTerminal::DireccionConexion, t);
        dbcbTipoConexionChange();
    });
    connect(u.dbeDireccionConexionIP, &QLineEdit::textEdited, this,
            [this](const QString& t) { Asignar(EDatoTerminal::DireccionConexion, t); });
    for (QLineEdit* e : {u.dbeUsuarioComunicacion, u.dbeClaveComunicacion})
        connect(e, &QLineEdit::textEdited, this, [this] { credencialEditada_ = true; });
    connect(u.bGuardar, &QPushButton::clicked, this, &TfrmTerminalesEdit::bGuardarClick);
    connect(u.bCancelar, &QPushButton::clicked, this, &TfrmTerminalesEdit::reject);
    connect(u.bProbarConexion, &QPushButton::clicked, this, &TfrmTerminalesEdit::bProbarConexionClick);
}

TfrmTerminalesEdit::~TfrmTerminalesEdit() = default;

void TfrmTerminalesEdit::Asignar(EDatoTerminal dato, const QString& valor) {
    if (cargando_) return;
    AsignarDatoTerminal(e_.dm.tbTerminales, dato, valor.toStdString());
}

void TfrmTerminalesEdit::Preparar() {
    TTablaCursor& tb = e_.dm.tbTerminales;
    tb.Editar();
    MostrarFila();
    dbcbTipoConexionChange();
    // A terminal never downloaded has no outcome to show.
    const bool descargado = LeerEstadoFila(tb).ultimaDescarga.has_value();
    ui_->gbDatosUltimaDescarga->setVisible(descargado);
    ui_->gbDatosUltimoEnvio->setVisible(descargado);
    ui_->dbeIdTerminal->setFocus();
}

void TfrmTerminalesEdit::MostrarFila() {
    const TConfiguracionTerminal terminal = LeerConfiguracionFila(e_.dm.tbTerminales);
    const TFilaEstadoTerminal estado = LeerEstadoFila(e_.dm.tbTerminales);
    auto& u = *ui_;
    cargando_ = true;
    u.dbeCodTerminal->setText(Texto(terminal.codigo));
    u.dbeDescripcion->setText(Texto(terminal.descripcion));
    u.dbchkActivo->setChecked(terminal.activo);
    u.dbcbTipoTerminal->setCurrentIndex(u.dbcbTipoTerminal->findData(Texto(terminal.tipoTerminal)));
    u.dbeIdTerminal->setText(Texto(terminal.idTerminal));
    u.dbcbTipoConexion->setCurrentIndex(u.dbcbTipoConexion->findText(Texto(terminal.tipoConexion)));
    const QString direccion = Texto(terminal.direccionConexion);
    u.dbeDireccionConexionIP->setText(direccion);
    // A text that is not one of the ports (a network address left from "IP") shows no choice.
    const int com = u.dbcbDireccionConexionCOM->findText(direccion);
    u.dbcbDireccionConexionCOM->setCurrentIndex(com);
    if (com < 0 && direccion.startsWith(QLatin1Char('/'))) u.dbcbDireccionConexionCOM->setEditText(direccion);

    u.dbeFechaDescarga->setText(TextoFecha(estado.ultimaDescarga));
    u.dbeNumDescarga->setText(TextoNumero(estado.ultimaDescarga, estado.marcajesUltimaDescarga));
    u.dbmMensajeDescarga->setPlainText(Texto(estado.errorUltimaDescarga));
    u.dbeFechaEnvio->setText(TextoFecha(estado.ultimoEnvio));
    u.dbeNumEnvio->setText(TextoNumero(estado.ultimoEnvio, estado.marcajesUltimoEnvio));
    u.dbmMensajeEnvio->setPlainText(Texto(estado.errorUltimoEnvio));
    // A stored password that cannot be opened (another key file) shows empty; it is replaced only
    // when the operator types a new one.
    const auto credencial = LeerCredencialTerminal(e_.dm, terminal.id);
    const TCredencialTerminal mostrada = credencial ? *credencial : TCredencialTerminal{};
    u.dbeUsuarioComunicacion->setText(QString::fromStdString(mostrada.usuario));
    u.dbeClaveComunicacion->setText(QString::fromStdString(mostrada.clave));
    credencialEditada_ = false;
    cargando_ = false;
}

TCredencialTerminal TfrmTerminalesEdit::Credencial() const {
    return {ui_->dbeUsuarioComunicacion->text().toStdString(),
            ui_->dbeClaveComunicacion->text().toStdString()};
}

void TfrmTerminalesEdit::dbcbTipoConexionChange() {
    auto& u = *ui_;
    const QString tipo = u.dbcbTipoConexion->currentText();
    const bool ip = tipo == QLatin1String(kConexionIP), com = tipo == QLatin1String(kConexionCOM);
    u.lbDireccionConexion->setText(ip ? QStringLiteral("IP") : QStringLiteral("Puerto COM"));
    u.lbDireccionConexion->setVisible(ip || com);
    u.dbeDireccionConexionIP->setVisible(ip);
    u.dbcbDireccionConexionCOM->setVisible(com);
    if (cargando_) return;
    // The other control shows the same address when the type switches.
    cargando_ = true;
    const QString direccion = Texto(LeerConfiguracionFila(e_.dm.tbTerminales).direccionConexion);
    if (u.dbeDireccionConexionIP->text() != direccion) u.dbeDireccionConexionIP->setText(direccion);
    if (u.dbcbDireccionConexionCOM->currentText() != direccion) {
        const int i = u.dbcbDireccionConexionCOM->findText(direccion);
        u.dbcbDireccionConexionCOM->setCurrentIndex(i);
        if (i < 0 && direccion.startsWith(QLatin1Char('/')))
            u.dbcbDireccionConexionCOM->setEditText(direccion);
    }
    cargando_ = false;
}

void TfrmTerminalesEdit::bGuardarClick() {
    try {
        // The row and a typed password are stored together or not at all.
        const bool guardado = static_cast<bool>(
            GuardarTerminal(e_.dm, e_.ui, credencialEditada_ ? std::optional(Credencial()) : std::nullopt));
        // A Yes to the activation question ticks the box, also when a check then fails.
        cargando_ = true;
        ui_->dbchkActivo->setChecked(LeerConfiguracionFila(e_.dm.tbTerminales).activo);
        cargando_ = false;
        if (guardado) accept();
    } catch (const std::exception& ex) {
        // A store failure: the dialog stays open with the edit pending.
        e_.ui.MensajeError(MensajeFallo(ex));
    }
}

void TfrmTerminalesEdit::bProbarConexionClick() {
    // The exchange with the terminal runs on a thread of its own, the dialog disabled, while the
    // window repaints; its messages come back here.
    const TCredencialTerminal credencial = Credencial();
    try {
        EjecutarFueraDelHilo(*this, e_.ui, [&](TInteraccion& ui) {
            (void)ProbarConexion(e_.dm.tbTerminales, ui, BibliotecaAnviz(), credencial);
        });
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    }
}

void TfrmTerminalesEdit::reject() {
    // Disabled while a connection test reads the row on its own thread: the close box waits.
    if (!isEnabled()) return;
    try {
        if (e_.dm.tbTerminales.EstadoActual() == TTablaCursor::EEstado::Edicion)
            e_.dm.tbTerminales.Cancelar();
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    }
    QDialog::reject();
}

void MostrarTerminalesEdit(TEntornoUI& entorno, TEjecuciones&, QWidget* padre) {
    TfrmTerminalesEdit dialogo(entorno, padre);
    dialogo.Preparar();
    dialogo.adjustSize();
    Centrar(dialogo, padre);
    dialogo.exec();
}

void BorrarTerminal(TEntornoUI& entorno, TEjecuciones&, QWidget*) {
    // The timer is already paused by the window; only the terminal row goes, its punches stay.
    TTablaCursor& tb = entorno.dm.tbTerminales;
    const std::optional<int32_t> id = IdTerminalActual(tb);
    if (!id || !entorno.ui.Pregunta(kPreguntaBorrarTerminal)) return;
    vts::BorrarTerminal(entorno.dm, *id);
    tb.Refrescar();
}

} // namespace vts::ui
