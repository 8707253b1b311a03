/*
 * Shows the operator's messages, questions and the wait cursor with Qt: each box is modal, titled
 * with the application's display name and parented to the window only while that window is
 * visible.
 */
#include "InteraccionQt.h"

#include <QApplication>
#include <QMessageBox>

namespace vts::ui {
namespace {

QString Texto(const std::string& texto) {
    return QString::fromStdString(texto);
}

} // namespace

QWidget* TInteraccionQt::Padre() const {
    // QPointer turns null once the window is destroyed, so a deleted parent is never used.
    return padre_ && padre_->isVisible() ? padre_.data() : nullptr;
}

void TInteraccionQt::Mensaje(const std::string& texto) {
    QMessageBox caja(QMessageBox::Information, QApplication::applicationDisplayName(), Texto(texto),
                     QMessageBox::Ok, Padre());
    caja.exec();
}

void TInteraccionQt::MensajeError(const std::string& texto) {
    QMessageBox caja(QMessageBox::Critical, QApplication::applicationDisplayName(), Texto(texto),
                     QMessageBox::Ok, Padre());
    caja.exec();
}

bool TInteraccionQt::Pregunta(const std::string& texto) {
    QMessageBox caja(QMessageBox::Question, QApplication::applicationDisplayName(), Texto(texto),
                     QMessageBox::Yes | QMessageBox::No, Padre());
    caja.setDefaultButton(QMessageBox::Yes);
    return caja.exec() == QMessageBox::Yes;
}

void TInteraccionQt::CursorEspera(bool activo) {
    if (activo) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Counts the overrides pushed, because Qt's override cursors stack; a restore without a
        // matching set is ignored.
        ++cursores_;
    } else if (cursores_ > 0) {
        QApplication::restoreOverrideCursor();
        --cursores_;
    }
}

} // namespace vts::ui
