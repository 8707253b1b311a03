#pragma once
// Fitting captions into the places the forms give them. The forms keep their pixel geometry; the
// desktop's sans-serif is often wider than the font those places were measured for, and a clipped
// caption is worse than a small departure from the geometry.
class QAbstractButton;
class QLabel;
class QWidget;

namespace vts::ui {

// A right-aligned label grows to the left (its right edge stays) until its caption fits.
void EncajarEtiquetaDerecha(QLabel& etiqueta);
// A label whose lines do not fit its width gets a smaller pixel size (not below 9 px).
void EncajarTexto(QLabel& etiqueta);
// A button whose caption and picture do not fit shows the caption alone.
void EncajarBoton(QAbstractButton& boton);
// EncajarBoton for every push button of the window.
void EncajarBotones(QWidget& ventana);

} // namespace vts::ui
