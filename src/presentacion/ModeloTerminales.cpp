#include "ModeloTerminales.h"

#include "TablaCursor.h"

namespace vts {
namespace {

struct TColumna {
    const char* campo;
    const char* titulo;
    int ancho;
};

constexpr std::array<TColumna, TModeloTerminales::NumColumnas> kColumnas{{
    {"CESTADO", "EST", 25},
    {"COD_TERMINAL_VELTIEMPO", "COD. TERMINAL", 0},
    {"DESCRIPCION", "DESCRIPCION", 300},
    {"CIMG_ESTADO_ULTIMA_DESCARGA", "DES", 29},
    {"CESTADO_ULTIMA_DESCARGA", "ULTIMA DESCARGA", 155},
    {"CPTES_ENVIAR", "PTES. ENVIAR", 80},
    {"CIMG_ESTADO_ULTIMO_ENVIO", "ENV", 29},
    {"CESTADO_ULTIMO_ENVIO", "ULTIMO ENVIO", 155},
}};

} // namespace

TModeloTerminales::TModeloTerminales(TTablaCursor& tbTerminales, QObject* padre)
    : QAbstractTableModel(padre), tb_(tbTerminales) {}

int TModeloTerminales::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(filas_.size());
}

int TModeloTerminales::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant TModeloTerminales::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= rowCount() || indice.column() >= NumColumnas) return {};
    const TFila& fila = filas_[static_cast<std::size_t>(indice.row())];
    const auto columna = static_cast<std::size_t>(indice.column());
    switch (rol) {
    case Qt::DisplayRole:
        return fila.textos[columna];
    case RolImagen:
        return static_cast<int>(fila.imagenes[columna]);
    case Qt::TextAlignmentRole:
        if (indice.column() == ColPtesEnviar) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TModeloTerminales::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (rol != Qt::DisplayRole) return {};
    if (orientacion == Qt::Vertical) return seccion == filaActual_ ? QStringLiteral("\u25B8") : QString();
    if (seccion < 0 || seccion >= NumColumnas) return {};
    return QString::fromUtf8(kColumnas[static_cast<std::size_t>(seccion)].titulo);
}

Qt::ItemFlags TModeloTerminales::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TModeloTerminales::Recargar() {
    if (tb_.EstadoActual() == TTablaCursor::Estado::Edicion ||
        tb_.EstadoActual() == TTablaCursor::Estado::Insercion)
        return;
    std::vector<TFila> filas;
    if (tb_.Activo()) {
        const int actual = tb_.Posicion();
        const bool eof = tb_.Eof();
        filas.reserve(static_cast<std::size_t>(tb_.NumFilas()));
        for (int k = 0; k < tb_.NumFilas(); ++k) {
            tb_.IrA(k);
            TFila fila;
            fila.id = tb_.Campo("ID").Entero();
            for (std::size_t c = 0; c < kColumnas.size(); ++c) {
                fila.textos[c] = QString::fromStdString(tb_.Campo(kColumnas[c].campo).Texto());
                fila.imagenes[c] = ImagenCelda(tb_, kColumnas[c].campo);
            }
            filas.push_back(std::move(fila));
        }
        if (actual >= 0) tb_.IrA(actual);
        // A walk that ended past the last row (a finished run) leaves it there for its owner.
        if (eof && actual >= 0 && actual == tb_.NumFilas() - 1) tb_.Siguiente();
    }
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
}

void TModeloTerminales::FijarFilaActual(int fila) {
    if (fila == filaActual_) return;
    const int anterior = filaActual_;
    filaActual_ = fila;
    for (int f : {anterior, fila})
        if (f >= 0 && f < rowCount()) emit headerDataChanged(Qt::Vertical, f, f);
}

int TModeloTerminales::FilaDeId(int64_t id) const {
    for (std::size_t k = 0; k < filas_.size(); ++k)
        if (filas_[k].id == id) return static_cast<int>(k);
    return -1;
}

int64_t TModeloTerminales::IdDeFila(int fila) const {
    if (fila < 0 || fila >= rowCount()) return -1;
    return filas_[static_cast<std::size_t>(fila)].id;
}

const char* TModeloTerminales::CampoColumna(int columna) {
    return columna >= 0 && columna < NumColumnas ? kColumnas[static_cast<std::size_t>(columna)].campo : "";
}

int TModeloTerminales::AnchoColumna(int columna) {
    return columna >= 0 && columna < NumColumnas ? kColumnas[static_cast<std::size_t>(columna)].ancho : 0;
}

} // namespace vts
