#pragma once
// The operator's texts of the command-line program. The source texts are Spanish, the product's
// language; a translation for the operator's language is used when one is installed (see
// InstalarTraduccion). Dates shown to the operator follow the operator's locale, Spanish when the
// system names none.
#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <string>
#include <type_traits>

namespace vts::cli {

class TCli {
    Q_DECLARE_TR_FUNCTIONS(TCli)

  public:
    // tr() as UTF-8 with %1, %2... replaced by the arguments (texts or numbers) in one pass, so
    // an argument that itself holds "%1" is left alone. The translation tools know `Tr` as tr():
    // never pass a string literal as the first argument after the text (they would take it for a
    // disambiguation).
    template <typename... A> static std::string Tr(const char* texto, const A&... args) {
        if constexpr (sizeof...(A) == 0) {
            return tr(texto).toStdString();
        } else {
            return tr(texto).arg(Cadena(args)...).toStdString();
        }
    }

  private:
    static QString Cadena(const std::string& s) { return QString::fromStdString(s); }
    static QString Cadena(const char* s) { return QString::fromUtf8(s); }
    template <typename N>
    requires std::is_arithmetic_v<N>
    static QString Cadena(N n) { return QString::number(n); }
};

// Installs the translation of the CLI for the operator's languages (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG) into `traductor` when the program carries one; without one the Spanish texts
// stay. Needs the application object; `traductor` must outlive every text.
void InstalarTraduccion(QTranslator& traductor);

} // namespace vts::cli
