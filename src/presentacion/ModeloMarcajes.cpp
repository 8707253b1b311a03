/*
 * A Qt table model over a punch query that reads rows in batches of kFilasPorLectura as the view
 * asks for them. Mostrar installs a new query and resets the model. fetchMore copies each batch
 * into TFilaMarcaje rows that keep, per column, either a date-time or a text, and data formats
 * them when shown. The query is closed once it reaches its end or fails, after which canFetchMore
 * answers no. LeerTodo drains the query for callers that need every row.
 */
#include "ModeloMarcajes.h"

#include "CamposEstado.h"
#include "ColumnasRejilla.h"
#include "Consulta.h"
#include "Esquema.h"

#include <algorithm>
#include <stdexcept>

namespace vts {
namespace {

// The order here fixes the model's column numbers. Each field must be among the query's columns,
// or fetchMore reports an error.
constexpr TColumnasRejilla<TModeloMarcajes::NumColumnas> kColumnas{{{
    {col::kPersonId, "Cód. Usuario", 90},
    {col::kTipoIncidencia, "Tipo Inc.", 60},
    {col::kFechaHora, "Hora Marcaje", 0},
    {col::kFechaHoraEnviado, "Hora Envío", 0},
    {col::kMensajeErrorEnvio, "Descripción envío VelTiempo", 300},
}}};

} // namespace

TModeloMarcajes::TModeloMarcajes(QObject* padre) : QAbstractTableModel(padre) {}

TModeloMarcajes::~TModeloMarcajes() = default;

void TModeloMarcajes::Mostrar(std::unique_ptr<TConsulta> consulta) {
    beginResetModel();
    consulta_ = std::move(consulta);
    filas_.clear();
    // Gives back the previous query's row memory, which clear alone keeps.
    filas_.shrink_to_fit();
    endResetModel();
    // The first screen is there when the view first paints; the rest comes as it scrolls.
    fetchMore({});
}

void TModeloMarcajes::LeerTodo() {
    while (canFetchMore({}))
        fetchMore({});
}

int TModeloMarcajes::rowCount(const QModelIndex& padre) const {
    // A flat table: a valid parent has no child rows.
    return padre.isValid() ? 0 : static_cast<int>(filas_.size());
}

int TModeloMarcajes::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant TModeloMarcajes::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid()) return {};
    const TFilaMarcaje& fila = filas_[static_cast<size_t>(indice.row())];
    const auto c = static_cast<size_t>(indice.column());
    // The service's message, which the column may cut, whole in the tooltip.
    if (rol == Qt::ToolTipRole && indice.column() == ColMensaje && !fila.textos[c].empty())
        return QString::fromStdString(fila.textos[c]);
    if (rol != Qt::DisplayRole) return {};
    // Date-times are formatted with locale_ only when shown. Any other kind, null included, shows
    // its text form, so a null date shows empty.
    if (fila.fechas[c]) return QString::fromStdString(TextoFechaHora(TValor(*fila.fechas[c]), locale_));
    return QString::fromStdString(fila.textos[c]);
}

QVariant TModeloMarcajes::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (rol != Qt::DisplayRole || orientacion != Qt::Horizontal || !kColumnas.Valida(seccion))
        return QAbstractTableModel::headerData(seccion, orientacion, rol);
    return kColumnas.Titulo(seccion);
}

Qt::ItemFlags TModeloMarcajes::flags(const QModelIndex& indice) const {
    return indice.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TModeloMarcajes::canFetchMore(const QModelIndex& padre) const {
    // More can be read only at the root, with a query set, open and not at its end.
    return !padre.isValid() && consulta_ && consulta_->Activa() && !consulta_->Eof();
}

void TModeloMarcajes::fetchMore(const QModelIndex& padre) {
    if (!canFetchMore(padre)) return;
    std::vector<TFilaMarcaje> nuevas;
    nuevas.reserve(kFilasPorLectura);
    try {
        // The columns' places in the row, found once per read.
        std::array<size_t, NumColumnas> posicion{};
        const auto& columnas = consulta_->Columnas();
        for (int c = 0; c < NumColumnas; ++c) {
            // Each column is found in the query by its field name, so the query's column order
            // does not matter.
            const auto it = std::find(columnas.begin(), columnas.end(), kColumnas.Campo(c));
            if (it == columnas.end())
                throw std::runtime_error(std::string("no column ") + kColumnas.Campo(c));
            posicion[static_cast<size_t>(c)] = static_cast<size_t>(it - columnas.begin());
        }
        // Reads at most kFilasPorLectura rows, taking each row before moving to the next.
        while (nuevas.size() < static_cast<size_t>(kFilasPorLectura) && !consulta_->Eof()) {
            TFilaMarcaje fila;
            const TFila& valores = consulta_->Fila();
            for (size_t c = 0; c < NumColumnas; ++c) {
                const TValor& v = valores.at(posicion[c]);
                if (v.EsFechaHora())
                    fila.fechas[c] = v.FechaHora();
                else
                    fila.textos[c] = v.Texto();
            }
            nuevas.push_back(std::move(fila));
            consulta_->Siguiente();
        }
        if (consulta_->Eof()) consulta_->Cerrar(); // releases the engine's cursor once all is read
    } catch (const std::exception& ex) {
        // Called from the view's painting: the failure must not escape into Qt. The rows read so
        // far stay; nothing more is read.
        consulta_->Cerrar();
        emit ErrorLectura(QString::fromStdString(ex.what()));
    }
    // A batch that read nothing inserts nothing, since beginInsertRows needs last >= first.
    if (nuevas.empty()) return;
    const int primera = static_cast<int>(filas_.size());
    // New rows are appended after the existing ones: with 100 rows held and 50 read, rows 100 to
    // 149 are inserted.
    beginInsertRows({}, primera, primera + static_cast<int>(nuevas.size()) - 1);
    filas_.insert(filas_.end(), std::make_move_iterator(nuevas.begin()),
                  std::make_move_iterator(nuevas.end()));
    endInsertRows();
}

// Static lookups for the views; a column outside the table gives "" here and 0 for the width.
const char* TModeloMarcajes::CampoColumna(int columna) {
    return kColumnas.Campo(columna);
}

int TModeloMarcajes::AnchoColumna(int columna) {
    return kColumnas.Ancho(columna);
}

} // namespace vts
