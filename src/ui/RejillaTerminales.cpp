#include "RejillaTerminales.h"

#include "Imagenes.h"
#include "ModeloTerminales.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <array>

namespace vts::ui {

QPoint TDelegadoEstado::PosicionImagen(const QRect& celda) {
    const int derecha = celda.left() + celda.width();
    return {(celda.left() + derecha) / 2 - 8, celda.top() + 1};
}

void TDelegadoEstado::paint(QPainter* painter, const QStyleOptionViewItem& opcion,
                            const QModelIndex& indice) const {
    // Punches the service refused: the pending count in the error colour, the error picture at the
    // cell's left edge (the tooltip gives the count).
    const bool rechazados = indice.data(TModeloTerminales::RolRechazados).toLongLong() > 0;
    QStyleOptionViewItem o(opcion);
    if (rechazados) {
        for (auto grupo : {QPalette::Active, QPalette::Inactive}) {
            o.palette.setColor(grupo, QPalette::Text, kColorError);
            o.palette.setColor(grupo, QPalette::HighlightedText, kColorError.lighter(230));
        }
    }
    QStyledItemDelegate::paint(painter, o, indice);
    if (rechazados)
        IconoEstado(EImagenEstado::Error)
            .paint(painter, QRect(QPoint(opcion.rect.left() + 2, opcion.rect.top() + 1), QSize(16, 16)));
    const auto imagen = static_cast<EImagenEstado>(indice.data(TModeloTerminales::RolImagen).toInt());
    if (imagen == EImagenEstado::Ninguna) return;
    IconoEstado(imagen).paint(painter, QRect(PosicionImagen(opcion.rect), QSize(16, 16)));
}

void PrepararRejilla(QTableView& rejilla) {
    // The row indicator: a narrow vertical header that marks the current row (the model's title).
    QHeaderView* indicador = rejilla.verticalHeader();
    indicador->setSectionResizeMode(QHeaderView::Fixed);
    indicador->setDefaultSectionSize(18);
    indicador->setFixedWidth(12);
    indicador->setDefaultAlignment(Qt::AlignCenter);
    rejilla.setItemDelegate(new TDelegadoEstado(&rejilla));
    rejilla.setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla.setSelectionMode(QAbstractItemView::SingleSelection);
    rejilla.setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla.horizontalHeader()->setHighlightSections(false);
    rejilla.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rejilla.horizontalHeader()->setMinimumSectionSize(20);
    const QFontMetrics medidas = rejilla.fontMetrics();
    const int ancho0 = medidas.horizontalAdvance(QLatin1Char('0'));
    std::array<int, TModeloTerminales::NumColumnas> anchos{};
    for (int c = 0; c < TModeloTerminales::NumColumnas; ++c) {
        const int ancho = TModeloTerminales::AnchoColumna(c);
        anchos[static_cast<std::size_t>(c)] =
            ancho > 0 ? ancho : TModeloTerminales::kCaracteresCodTerminal * ancho0 + 4;
    }
    // The status columns hold a date, a time and a count: under a wider font than the widths were
    // measured for they take what they need from the description, which the tooltip shows whole.
    const QString muestra = QStringLiteral("00/00/0000 00:00:00 (000000)");
    const int estado =
        medidas.horizontalAdvance(muestra) + 2 * medidas.horizontalAdvance(QLatin1Char(' ')) + 6;
    int extra = 0;
    for (int c : {TModeloTerminales::ColEstadoDescarga, TModeloTerminales::ColEstadoEnvio}) {
        int& ancho = anchos[static_cast<std::size_t>(c)];
        if (estado > ancho) {
            extra += estado - ancho;
            ancho = estado;
        }
    }
    int& descripcion = anchos[TModeloTerminales::ColDescripcion];
    descripcion = std::max(descripcion / 2, descripcion - extra);
    for (int c = 0; c < TModeloTerminales::NumColumnas; ++c)
        rejilla.setColumnWidth(c, anchos[static_cast<std::size_t>(c)]);
    // The selection keeps its colour when the grid loses the focus.
    QPalette paleta = rejilla.palette();
    for (auto rol : {QPalette::Highlight, QPalette::HighlightedText})
        paleta.setColor(QPalette::Inactive, rol, paleta.color(QPalette::Active, rol));
    rejilla.setPalette(paleta);
}

} // namespace vts::ui
