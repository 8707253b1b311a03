/*
 * Picks the operator's locale from the environment and installs Qt's standard-text translator and
 * the program's own translator into the application.
 */
#include "Traducciones.h"

#include "Diagnostico.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vts::ui {

QLocale LocaleInterfaz() {
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, the POSIX order for the message
    // language.
    QByteArray nombre = qgetenv("LC_ALL");
    if (nombre.isEmpty()) nombre = qgetenv("LC_MESSAGES");
    if (nombre.isEmpty()) nombre = qgetenv("LANG");
    if (nombre.isEmpty() || nombre == "C" || nombre.startsWith("C.") || nombre == "POSIX")
        return QLocale(QLocale::Spanish, QLocale::Spain);
    // The encoding suffix is dropped before parsing: "fr_FR.UTF-8" becomes "fr_FR".
    return QLocale(QString::fromLocal8Bit(nombre).section(QLatin1Char('.'), 0, 0));
}

void InstalarTraducciones(QCoreApplication& aplicacion, const QLocale& locale) {
    auto* qt = new QTranslator(&aplicacion);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else if (locale.language() != QLocale::English) {
        // No warning for English, since Qt's built-in texts already are English and a missing
        // qtbase file loses nothing.
        diag::Aviso("translations", "Qt's standard texts stay English: no qtbase_" +
                                        locale.name().toStdString() + ".qm in " +
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString());
    }
    // The sources are Spanish: no file is wanted for it.
    if (locale.language() == QLocale::Spanish) return;
    auto* propia = new QTranslator(&aplicacion);
    // The load tries file names built from the locale's UI languages, such as VelTiempoSync_fr_FR
    // and then VelTiempoSync_fr, under the resource path.
    if (propia->load(locale, QStringLiteral("VelTiempoSync"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(propia);
}

} // namespace vts::ui
