#include "Configuracion.h"

#include "ConfiguracionEmpresa.h"
#include "CopiasSeguridad.h"
#include "Diagnostico.h"
#include "Dialogos.h"
#include "Encaje.h"
#include "FallosOperador.h"
#include "FueraDelHilo.h"
#include "Imagenes.h"
#include "ui_Configuracion.h"

#include <QLabel>

#include <algorithm>

namespace vts::ui {

TfrmConfiguracion::TfrmConfiguracion(TEntornoUI& entorno, QWidget* padre)
    : QDialog(padre), e_(entorno), ui_(std::make_unique<Ui::TfrmConfiguracion>()) {
    CargarRecursos();
    ui_->setupUi(this);
    PrepararDialogo(*this);
    QFont fuente = font();
    fuente.setPixelSize(11);
    setFont(fuente);
    setFixedSize(561, 292);
    Centrar(*this, padre);

    auto& u = *ui_;
    u.lbVersion->setText(QStringLiteral("Versión %1").arg(QLatin1String(kVersionPrograma)));
    u.lbVersion->adjustSize();
    MostrarImagen(*u.Image1, QStringLiteral(":/vts/logo.svg"), QSize(33, 41));
    MostrarImagen(*u.Image2, QStringLiteral(":/vts/botones/informacion.svg"), QSize(32, 32));
    u.bGuardar->setIcon(Icono("guardar"));
    u.bCancelar->setIcon(Icono("cancelar"));
    u.bProbarConexion->setIcon(Icono("probar"));
    for (QLabel* l : {u.Label2, u.Label4, u.Label5})
        EncajarEtiquetaDerecha(*l);
    EncajarTexto(*u.Label1);
    EncajarTexto(*u.Label6);
    EncajarBotones(*this);

    u.edPeriodoActualizacion->setValue(e_.valores.PeriodoActualizacion);
    u.edCodEmpresa->setText(QString::fromStdString(e_.valores.CompanyId));
    u.edCtrlEmpresa->setText(QString::fromStdString(e_.valores.CompanyCtrl));
    if (!e_.valores.ErrorCompanyCtrl.empty()) {
        // A code is stored but cannot be opened here: the field says so rather than look unset.
        u.edCtrlEmpresa->setPlaceholderText(QStringLiteral("(guardado; no se puede abrir)"));
        u.edCtrlEmpresa->setToolTip(QString::fromStdString(e_.valores.ErrorCompanyCtrl));
    }

    // The last good backup, as the store says when the dialog opens (the backup's own timer or a
    // command writes it there); old backups show in red.
    auto* copia = new QLabel(u.Panel1);
    copia->setObjectName(QStringLiteral("lbUltimaCopia"));
    copia->setGeometry(200, 34, 333, 14);
    copia->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    std::optional<std::time_t> ultima;
    try {
        ultima = LeerFechaUltimaCopia(e_.dm);
    } catch (const std::exception& ex) {
        diag::Aviso("configuracion", std::string("the last backup's time cannot be read: ") + ex.what());
    }
    const std::time_t ahora = std::time(nullptr);
    copia->setText(TextoUltimaCopia(ultima, ahora));
    if (!ultima || ahora - *ultima > 2 * 24 * 3600) copia->setStyleSheet(QStringLiteral("color: #b00000;"));

    connect(u.bGuardar, &QPushButton::clicked, this, &TfrmConfiguracion::bGuardarClick);
    connect(u.bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(u.bProbarConexion, &QPushButton::clicked, this, &TfrmConfiguracion::bProbarConexionClick);
}

TfrmConfiguracion::~TfrmConfiguracion() = default;

void TfrmConfiguracion::bGuardarClick() {
    try {
        if (GuardarConfiguracionGeneral(
                e_.dm, e_.ui, e_.valores, ui_->edPeriodoActualizacion->cleanText().toStdString(),
                ui_->edCodEmpresa->text().toStdString(), ui_->edCtrlEmpresa->text().toStdString()))
            accept();
    } catch (const std::exception& ex) {
        // A store failure: the dialog stays open with the entries as they are.
        e_.ui.MensajeError(MensajeFallo(ex));
    }
}

void TfrmConfiguracion::bProbarConexionClick() {
    // The exchange with the service runs on a thread of its own while the window repaints.
    const std::string codigo = ui_->edCodEmpresa->text().toStdString();
    const std::string control = ui_->edCtrlEmpresa->text().toStdString();
    try {
        EjecutarFueraDelHilo(*this, e_.ui, [&](TInteraccion& ui) {
            (void)ProbarConexionEmpresa(ui, e_.valores, e_.transporte, codigo, control);
        });
    } catch (const std::exception& ex) {
        e_.ui.MensajeError(MensajeFallo(ex));
    }
}

QString TextoUltimaCopia(std::optional<std::time_t> ultima, std::time_t ahora) {
    if (!ultima) return TfrmConfiguracion::tr("Última copia de seguridad: ninguna");
    const long long segundos = std::max<long long>(0, static_cast<long long>(ahora - *ultima));
    QString edad;
    if (segundos < 3600)
        edad = TfrmConfiguracion::tr("hace %1 min").arg(segundos / 60);
    else if (segundos < 48 * 3600)
        edad = TfrmConfiguracion::tr("hace %1 h").arg(segundos / 3600);
    else
        edad = TfrmConfiguracion::tr("hace %1 días").arg(segundos / (24 * 3600));
    return TfrmConfiguracion::tr("Última copia de seguridad: %1").arg(edad);
}

void MostrarConfiguracion(TEntornoUI& entorno, QWidget* padre) {
    // Why the stored control code is not shown (the installation's key cannot be read, or is
    // another), before the operator types anything.
    if (!entorno.valores.ErrorCompanyCtrl.empty()) entorno.ui.MensajeError(entorno.valores.ErrorCompanyCtrl);
    TfrmConfiguracion dialogo(entorno, padre);
    dialogo.exec();
}

} // namespace vts::ui
