/*
 * Loads the program's pictures from the compiled-in Qt resources: registration runs once, and
 * icons and label pixmaps are built from SVG resource paths.
 */
#include "Imagenes.h"

#include <QLabel>

// Q_INIT_RESOURCE declares its function where it is used: it must be the global namespace.
static void RegistrarRecursos() {
    Q_INIT_RESOURCE(recursos);
}

namespace vts::ui {

void CargarRecursos() {
    // A function-local static runs its initialiser once, even with concurrent first calls, so
    // later calls register nothing again.
    static const bool hecho = (RegistrarRecursos(), true);
    (void)hecho;
}

QIcon IconoEstado(EImagenEstado imagen) {
    // Indexed by the enum's underlying value, so the order here must match the enumerators'.
    static const QIcon iconos[] = {QIcon(),
                                   QIcon(RecursoImagen(EImagenEstado::Activo)),
                                   QIcon(RecursoImagen(EImagenEstado::NoActivo)),
                                   QIcon(RecursoImagen(EImagenEstado::Config)),
                                   QIcon(RecursoImagen(EImagenEstado::OK)),
                                   QIcon(RecursoImagen(EImagenEstado::Error))};
    return iconos[static_cast<int>(imagen)];
}

QIcon Icono(const char* nombre) {
    return QIcon(QStringLiteral(":/vts/botones/%1.svg").arg(QLatin1String(nombre)));
}

QIcon IconoBandeja() {
    return QIcon(QStringLiteral(":/vts/bandeja.svg"));
}

QIcon IconoBandejaError() {
    return QIcon(QStringLiteral(":/vts/bandeja-error.svg"));
}

void MostrarImagen(QLabel& etiqueta, const QString& recurso, QSize tamano) {
    const qreal escala = etiqueta.devicePixelRatioF();
    // Rendered at the label's device pixel ratio, so the SVG stays sharp on scaled screens.
    QPixmap imagen = QIcon(recurso).pixmap(tamano, escala);
    etiqueta.setPixmap(imagen);
}

} // namespace vts::ui
