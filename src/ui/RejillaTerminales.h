#pragma once
// The terminal grid's drawing: the status images painted over their cells, and its layout.
#include <QColor>
#include <QStyledItemDelegate>

class QTableView;

namespace vts::ui {

// Paints a cell as usual, then its status image at 16 x 16, centred across the cell and one pixel
// below its top edge; the pending cell of a terminal with refused punches in the error colour, with
// the error picture at its left.
class TDelegadoEstado : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override;
    // Top-left corner of the image in a cell.
    static QPoint PosicionImagen(const QRect& celda);
    // The pending count of a terminal with refused punches.
    static inline const QColor kColorError{176, 0, 0};
};

// Lays the grid out as the window has it: column widths, row height, titles, whole-row selection
// that stays visible without focus, the indicator and the image delegate.
void PrepararRejilla(QTableView& rejilla);

} // namespace vts::ui
