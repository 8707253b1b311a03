/*
 * Builds the terminal grid from a snapshot: Recargar walks the cursor once and copies each row's
 * texts, status images, refused count, stored error texts and last contact into `filas_`, and
 * restores the cursor afterwards. The view's calls (data, headerData, flags, the ID lookups) read
 * only that vector, so painting never touches the cursor. Avisos composes every tooltip once per
 * reload from the copied values, not on each paint. FijarFilaActual keeps the row shown as current
 * apart from the snapshot and signals only the header rows that change.
 */
#include "ModeloTerminales.h"

#include "ColumnasRejilla.h"
#include "RepositorioTerminales.h"
#include "TablaCursor.h"

namespace vts {
namespace {

// The status columns show the cursor's calculated fields (CamposEstado.h); the code and the
// description are the row's own.
constexpr TColumnasRejilla<TModeloTerminales::NumColumnas> kColumnas{{{
    {"CESTADO", "EST", 25},
    {"", "COD. TERMINAL", 0},
    {"", "DESCRIPCION", 300},
    {"CIMG_ESTADO_ULTIMA_DESCARGA", "DES", 29},
    {"CESTADO_ULTIMA_DESCARGA", "ULTIMA DESCARGA", 155},
    {"CPTES_ENVIAR", "PTES. ENVIAR", 80},
    {"CIMG_ESTADO_ULTIMO_ENVIO", "ENV", 29},
    {"CESTADO_ULTIMO_ENVIO", "ULTIMO ENVIO", 155},
}}};

} // namespace

// Only a reference to the cursor is kept, so the cursor must outlive the model.
TModeloTerminales::TModeloTerminales(TTablaCursor& tbTerminales, QObject* padre)
    : QAbstractTableModel(padre), tb_(tbTerminales) {}

int TModeloTerminales::rowCount(const QModelIndex& padre) const {
    // A flat table: only the invisible root has children, and a valid parent has none.
    return padre.isValid() ? 0 : static_cast<int>(filas_.size());
}

int TModeloTerminales::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant TModeloTerminales::data(const QModelIndex& indice, int rol) const {
    // Indices past the snapshot, such as a stale index after a reset, get an empty value instead
    // of reading out of range.
    if (!indice.isValid() || indice.row() >= rowCount() || indice.column() >= NumColumnas) return {};
    const TFila& fila = filas_[static_cast<std::size_t>(indice.row())];
    const auto columna = static_cast<std::size_t>(indice.column());
    switch (rol) {
    case Qt::DisplayRole:
        return fila.textos[columna];
    case RolImagen:
        return static_cast<int>(fila.imagenes[columna]);
    case Qt::ToolTipRole:
        // An empty tooltip returns a null variant, so the view shows no tooltip box at all.
        return fila.avisos[columna].isEmpty() ? QVariant() : QVariant(fila.avisos[columna]);
    case RolRechazados:
        // Only the pending column answers this role; every other cell gives a null variant.
        return indice.column() == ColPtesEnviar ? QVariant(static_cast<qlonglong>(fila.rechazados))
                                                : QVariant();
    case Qt::TextAlignmentRole:
        if (indice.column() == ColPtesEnviar) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TModeloTerminales::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (rol != Qt::DisplayRole) return {};
    // Only the row stored by FijarFilaActual gets a marker glyph; every other row header is blank.
    if (orientacion == Qt::Vertical) return seccion == filaActual_ ? QStringLiteral("\u25B8") : QString();
    if (!kColumnas.Valida(seccion)) return {};
    return kColumnas.Titulo(seccion);
}

Qt::ItemFlags TModeloTerminales::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TModeloTerminales::Recargar() {
    // The previous snapshot stays on screen until the edit is posted or cancelled and Recargar is
    // called again.
    if (tb_.EstadoActual() == TTablaCursor::EEstado::Edicion ||
        tb_.EstadoActual() == TTablaCursor::EEstado::Insercion)
        return;
    std::vector<TFila> filas;
    if (tb_.Activo()) {
        // The position and end state are saved before the walk, because IrA moves the cursor.
        const int actual = tb_.Posicion();
        const bool eof = tb_.Eof();
        filas.reserve(static_cast<std::size_t>(tb_.NumFilas()));
        for (int k = 0; k < tb_.NumFilas(); ++k) {
            tb_.IrA(k);
            TFila fila;
            TFilaEstadoTerminal estado = LeerEstadoFila(tb_);
            fila.id = estado.id;
            for (int c = 0; c < NumColumnas; ++c) {
                const auto k = static_cast<std::size_t>(c);
                // Code and description come from the row itself; the other columns come from the
                // calculated field kColumnas names for them.
                const std::string texto = c == ColCodTerminal   ? estado.codigo
                                          : c == ColDescripcion ? estado.descripcion
                                                                : tb_.Campo(kColumnas.Campo(c)).Texto();
                fila.textos[k] = QString::fromStdString(texto);
                fila.imagenes[k] = ImagenCelda(tb_, kColumnas.Campo(c));
            }
            // Trimmed, so an error made only of blanks counts as empty and shows no error tooltip.
            fila.errorDescarga = QString::fromStdString(estado.errorUltimaDescarga).trimmed();
            fila.errorEnvio = QString::fromStdString(estado.errorUltimoEnvio).trimmed();
            fila.rechazados = tb_.Campo("CRECHAZADOS").Entero();
            // The reader is called once per terminal on every reload; a throwing reader only
            // empties that row's contact.
            if (leerContacto_) {
                try {
                    fila.contacto = leerContacto_(fila.id);
                } catch (const std::exception&) {
                    // The tooltip then says no contact is known; the grid itself is not held up.
                    fila.contacto.reset();
                }
            }
            Avisos(fila);
            filas.push_back(std::move(fila));
        }
        // With no current row (actual -1), the cursor stays on the last row the walk visited.
        if (actual >= 0) tb_.IrA(actual);
        // A walk that ended past the last row (a finished run) leaves it there for its owner.
        if (eof && actual >= 0 && actual == tb_.NumFilas() - 1) tb_.Siguiente();
    }
    // The whole vector is built before the reset, so the view never sees a half-read snapshot.
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
}

void TModeloTerminales::FijarFilaActual(int fila) {
    if (fila == filaActual_) return;
    const int anterior = filaActual_;
    filaActual_ = fila;
    // Both the old and the new row are repainted; -1 or a row past the snapshot is skipped, as on
    // the first call, when `anterior` is -1.
    for (int f : {anterior, fila})
        if (f >= 0 && f < rowCount()) emit headerDataChanged(Qt::Vertical, f, f);
}

// A linear search that returns the first row with the ID.
int TModeloTerminales::FilaDeId(int64_t id) const {
    for (std::size_t k = 0; k < filas_.size(); ++k)
        if (filas_[k].id == id) return static_cast<int>(k);
    return -1;
}

int64_t TModeloTerminales::IdDeFila(int fila) const {
    if (fila < 0 || fila >= rowCount()) return -1;
    return filas_[static_cast<std::size_t>(fila)].id;
}

int TModeloTerminales::AnchoColumna(int columna) {
    return kColumnas.Ancho(columna);
}

void TModeloTerminales::Avisos(TFila& fila) const {
    auto& a = fila.avisos;
    // Texts a narrow column may cut show whole in their tooltip.
    for (int c : {ColCodTerminal, ColDescripcion, ColEstadoDescarga, ColEstadoEnvio})
        a[static_cast<std::size_t>(c)] = fila.textos[static_cast<std::size_t>(c)];
    // The status column's tooltip is the text that belongs to its image.
    a[ColEstado] = QString::fromUtf8(TextoImagen(fila.imagenes[ColEstado]));
    // The last download's text, then when the terminal was last reached (a failing terminal's
    // cell then tells since when), then its error below.
    if (leerContacto_) {
        QString& texto = a[ColEstadoDescarga];
        const QString contacto =
            fila.contacto
                ? tr("Último contacto correcto: %1")
                      .arg(QString::fromStdString(TextoFechaHora(TValor(*fila.contacto), LocaleOperador())))
                : tr("Sin contacto correcto registrado");
        // The contact line goes below any existing text, or stands alone when the cell is empty.
        texto = texto.isEmpty() ? contacto : texto + QLatin1Char('\n') + contacto;
    }
    // A status cell in error says why, in the words stored with the row's outcome.
    struct TEstado {
        // A reference into `fila`, which outlives the loop.
        const QString& error;
        EColumna imagen, texto;
    };
    for (const TEstado& e : {TEstado{fila.errorDescarga, ColImgDescarga, ColEstadoDescarga},
                             TEstado{fila.errorEnvio, ColImgEnvio, ColEstadoEnvio}}) {
        const QString& error = e.error;
        // The image cell's tooltip becomes the bare error, and the text cell gets the error added
        // on a new line.
        if (fila.imagenes[e.imagen] != EImagenEstado::Error || error.isEmpty()) continue;
        a[e.imagen] = error;
        QString& texto = a[e.texto];
        texto = texto.isEmpty() ? error : texto + QLatin1Char('\n') + error;
    }
    // The pending tooltip is always set; the refused line is added only when the count is above
    // zero, e.g. 3 refused adds one line with 3.
    a[ColPtesEnviar] = tr("Marcajes pendientes de enviar: %1").arg(fila.textos[ColPtesEnviar]);
    if (fila.rechazados > 0)
        a[ColPtesEnviar] +=
            QLatin1Char('\n') +
            tr("Marcajes rechazados por VelTiempo: %1 (Buscar marcajes, estado Error)").arg(fila.rechazados);
}

} // namespace vts
