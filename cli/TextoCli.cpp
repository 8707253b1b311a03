#include "TextoCli.h"

namespace vts::cli {

QLocale LocaleOperador() {
    const QLocale sistema = QLocale::system();
    return sistema.language() == QLocale::C ? QLocale(QLocale::Spanish, QLocale::Spain) : sistema;
}

void InstalarTraduccion(QTranslator& traductor) {
    // The translations are built into the program (resources under :/i18n).
    if (traductor.load(QLocale::system(), QStringLiteral("veltiemposync-cli"), QStringLiteral("_"),
                       QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&traductor);
}

} // namespace vts::cli
