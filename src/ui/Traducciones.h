#pragma once
// The desktop program's languages: Qt's own standard texts (the buttons of message boxes, the
// context menus of text fields) and the program's own texts in the operator's language.
#include <QLocale>

class QCoreApplication;

namespace vts::ui {

// The operator's language: the system's, or Spanish, the product's language, when the environment
// names none (unset, C or POSIX).
QLocale LocaleInterfaz();

// Installs Qt's translation for the operator's language (qtbase_<lang>.qm from Qt's translations
// directory, where the distribution's package puts it) and the program's own (built into it, for a
// language other than Spanish, the language of the sources). Missing files leave Qt's English
// standard texts or the program's Spanish ones; the translators live as long as the application.
void InstalarTraducciones(QCoreApplication& aplicacion, const QLocale& locale = LocaleInterfaz());

} // namespace vts::ui
