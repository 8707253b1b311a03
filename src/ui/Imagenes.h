#pragma once
// The program's pictures, from its SVG resources: sharp at any scale, and drawn with their own
// outlines so they read on light and dark themes alike.
#include "CamposEstado.h"

#include <QIcon>
#include <QPixmap>

class QLabel;

namespace vts::ui {

// Registers the compiled-in pictures (they live in a static library); safe to call repeatedly.
void CargarRecursos();

QIcon IconoEstado(EImagenEstado imagen);
QIcon Icono(const char* nombre); // ":/vts/botones/<nombre>.svg"
QIcon IconoBandeja();
// The notification-area icon while the last run failed or a terminal is in error.
QIcon IconoBandejaError();
// Shows an SVG resource in a picture label at the label's size, for the screen's scale.
void MostrarImagen(QLabel& etiqueta, const QString& recurso, QSize tamano);

} // namespace vts::ui
