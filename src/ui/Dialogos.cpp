/*
 * The helpers every dialog uses: window flags that leave only a title and a close box, and
 * centring on a screen.
 */
#include "Dialogos.h"

#include <QDialog>
#include <QScreen>

namespace vts::ui {

void PrepararDialogo(QDialog& dialogo) {
    dialogo.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

void Centrar(QWidget& ventana, QWidget* padre) {
    // With no screen found, the window stays where it is.
    if (QScreen* pantalla = padre ? padre->screen() : ventana.screen())
        ventana.move(pantalla->availableGeometry().center() - ventana.rect().center());
}

} // namespace vts::ui
