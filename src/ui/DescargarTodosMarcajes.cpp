#include "DescargarTodosMarcajes.h"

#include "DescargaCompleta.h"
#include "Imagenes.h"
#include "ui_DescargarTodosMarcajes.h"

#include <QCloseEvent>
#include <QScreen>

namespace vts::ui {

class TfrmDescargarTodosMarcajes::Observador : public TObservadorDescargaCompleta {
  public:
    explicit Observador(TfrmDescargarTodosMarcajes& d) : d_(d) {}
    void ProcesarMensajes() override { d_.e_.ui.ProcesarMensajes(); }
    bool Cancelada() override { return d_.descargaCancelada_; }
    void Maximo(int32_t total) override { d_.ui_->GaugeTerminal->setMaximum(total); }
    void Posicion(int32_t procesados) override {
        // A terminal may deliver more records than the total it announced.
        auto& barra = *d_.ui_->GaugeTerminal;
        if (procesados > barra.maximum()) barra.setMaximum(procesados);
        barra.setValue(procesados);
    }
    void Conectado() override { d_.descargaCancelada_ = false; }

  private:
    TfrmDescargarTodosMarcajes& d_;
};

TfrmDescargarTodosMarcajes::TfrmDescargarTodosMarcajes(TEntornoUI& entorno, QWidget* padre)
    : QDialog(padre), e_(entorno), ui_(std::make_unique<Ui::TfrmDescargarTodosMarcajes>()) {
    CargarRecursos();
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto& u = *ui_;
    QFont grande = font();
    grande.setPixelSize(16);
    grande.setBold(true);
    setFont(grande);
    u.bDescargar->setIcon(Icono("descargar"));
    u.bCancelar->setIcon(Icono("cancelar"));
    u.bCancelarDescarga->setIcon(Icono("cancelar"));
    u.bAceptar->setIcon(Icono("guardar"));
    MostrarImagen(*u.imgDescarga, QStringLiteral(":/vts/botones/descargar.svg"), QSize(32, 32));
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
    connect(u.bCancelar, &QPushButton::clicked, this, &TfrmDescargarTodosMarcajes::reject);
    connect(u.bCancelarDescarga, &QPushButton::clicked, this, &TfrmDescargarTodosMarcajes::reject);
    connect(u.bAceptar, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmDescargarTodosMarcajes::~TfrmDescargarTodosMarcajes() = default;

void TfrmDescargarTodosMarcajes::bDescargarClick() {
    auto& u = *ui_;
    u.pnPaneles->setCurrentWidget(u.gbDescargando);
    u.bCancelarDescarga->setFocus();
    e_.ui.ProcesarMensajes();
    descargando_ = true;
    TResultadoDescargaCompleta r;
    try {
        Observador observador(*this);
        r = DescargarTodosMarcajes(e_.dm, e_.reloj, observador);
    } catch (const std::exception& ex) {
        // A failed duplicate count: what was stored stays; the progress panel stays.
        descargando_ = false;
        e_.ui.MensajeError(ex.what());
        return;
    }
    descargando_ = false;
    switch (r.fin) {
    case TFinDescargaCompleta::Completada:
        u.pnPaneles->setCurrentWidget(u.gbDescargado);
        u.bAceptar->setDefault(true);
        u.bAceptar->setFocus();
        break;
    case TFinDescargaCompleta::Cancelada:
        QDialog::reject();
        break;
    case TFinDescargaCompleta::ErrorConexion:
    case TFinDescargaCompleta::InicioFallido:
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

void MostrarDescargarTodosMarcajes(TEntornoUI& entorno, TSincronizador&, QWidget* padre) {
    TfrmDescargarTodosMarcajes dialogo(entorno, padre);
    dialogo.adjustSize();
    if (QScreen* pantalla = padre ? padre->screen() : dialogo.screen())
        dialogo.move(pantalla->availableGeometry().center() - dialogo.rect().center());
    dialogo.exec();
}

} // namespace vts::ui
