/*
 * Fits captions into the pixel geometry the forms give them: a right-aligned label moves its left
 * edge, other labels lose pixel size down to 9 px, and a button too narrow for picture and caption
 * drops its picture. Every width is measured through AnchoLineas, the widest line of the caption
 * in a given font plus margins.
 */
#include "Encaje.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace vts::ui {
namespace {

int AnchoLineas(const QLabel& etiqueta, const QFont& fuente) {
    const QFontMetrics fm(fuente);
    int ancho = 0;
    for (const QString& linea : etiqueta.text().split(QLatin1Char('\n')))
        ancho = std::max(ancho, fm.horizontalAdvance(linea));
    return ancho + 2 * etiqueta.margin() + 2;
}

} // namespace

void EncajarEtiquetaDerecha(QLabel& etiqueta) {
    etiqueta.ensurePolished();
    const int necesario = AnchoLineas(etiqueta, etiqueta.font());
    if (necesario <= etiqueta.width()) return;
    const int derecha = etiqueta.x() + etiqueta.width();
    const int izquierda = std::max(2, derecha - necesario);
    etiqueta.setGeometry(izquierda, etiqueta.y(), derecha - izquierda, etiqueta.height());
}

void EncajarTexto(QLabel& etiqueta) {
    etiqueta.ensurePolished();
    QFont fuente = etiqueta.font();
    while (AnchoLineas(etiqueta, fuente) > etiqueta.width() && fuente.pixelSize() > 9)
        fuente.setPixelSize(fuente.pixelSize() - 1);
    etiqueta.setFont(fuente);
}

void EncajarBoton(QAbstractButton& boton) {
    boton.ensurePolished();
    if (!boton.text().isEmpty() && boton.sizeHint().width() > boton.width()) boton.setIcon(QIcon());
}

void EncajarBotones(QWidget& ventana) {
    // Buttons with the picture before the caption; one above it takes no width from the caption.
    for (QPushButton* b : ventana.findChildren<QPushButton*>())
        EncajarBoton(*b);
}

} // namespace vts::ui
