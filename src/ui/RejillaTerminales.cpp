#include "RejillaTerminales.h"

#include "Imagenes.h"
#include "ModeloTerminales.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace vts::ui {

QPoint TDelegadoEstado::PosicionImagen(const QRect& celda) {
    const int derecha = celda.left() + celda.width();
    return {(celda.left() + derecha) / 2 - 8, celda.top() + 1};
}

void TDelegadoEstado::paint(QPainter* painter, const QStyleOptionViewItem& opcion,
                            const QModelIndex& indice) const {
    QStyledItemDelegate::paint(painter, opcion, indice);
    const auto imagen = static_cast<TImagenEstado>(indice.data(TModeloTerminales::RolImagen).toInt());
    if (imagen == TImagenEstado::Ninguna) return;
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
    const int ancho0 = rejilla.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < TModeloTerminales::NumColumnas; ++c) {
        const int ancho = TModeloTerminales::AnchoColumna(c);
        rejilla.setColumnWidth(c, ancho > 0 ? ancho : TModeloTerminales::kCaracteresCodTerminal * ancho0 + 4);
    }
    // The selection keeps its colour when the grid loses the focus.
    QPalette paleta = rejilla.palette();
    for (auto rol : {QPalette::Highlight, QPalette::HighlightedText})
        paleta.setColor(QPalette::Inactive, rol, paleta.color(QPalette::Active, rol));
    rejilla.setPalette(paleta);
}

} // namespace vts::ui
