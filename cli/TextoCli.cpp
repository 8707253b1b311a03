#include "TextoCli.h"

namespace vts::cli {

QLocale LocaleOperador() {
    // The locale of dates as the system picks it: LC_ALL, else LC_TIME, else LANG.
    QByteArray nombre = qgetenv("LC_ALL");
    if (nombre.isEmpty()) nombre = qgetenv("LC_TIME");
    if (nombre.isEmpty()) nombre = qgetenv("LANG");
    if (nombre.isEmpty() || nombre == "C" || nombre.startsWith("C.") || nombre == "POSIX")
        return QLocale(QLocale::Spanish, QLocale::Spain);
    return QLocale::system();
}

void InstalarTraduccion(QTranslator& traductor) {
    // The translations are built into the program (resources under :/i18n).
    if (traductor.load(QLocale::system(), QStringLiteral("veltiemposync-cli"), QStringLiteral("_"),
                       QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&traductor);
}

} // namespace vts::cli
