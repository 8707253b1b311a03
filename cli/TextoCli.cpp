#include "TextoCli.h"

namespace vts::cli {

void InstalarTraduccion(QTranslator& traductor) {
    // The translations are built into the program (resources under :/i18n).
    if (traductor.load(QLocale::system(), QStringLiteral("veltiemposync-cli"), QStringLiteral("_"),
                       QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&traductor);
}

} // namespace vts::cli
