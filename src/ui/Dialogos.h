#pragma once
// What every dialog of the program does the same way: its window flags and its place on screen.
class QDialog;
class QWidget;

namespace vts::ui {

// A title with a close box and nothing else (no help, minimise or maximise button): the dialogs
// keep the size they open with.
void PrepararDialogo(QDialog& dialogo);
// Places a window at the centre of the screen its parent is on (its own without a parent).
void Centrar(QWidget& ventana, QWidget* padre);

} // namespace vts::ui
