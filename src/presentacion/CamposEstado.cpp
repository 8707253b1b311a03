/*
 * Builds the terminal cursor's calculated status fields and chooses each grid cell's status image.
 * InstalarCamposEstado registers a calculation on tbTerminales. It writes the last download and
 * last send as a date followed by a count, and fills the pending and refused counts from a map.
 * That map is read once per read of the cursor's rows and is shared with the calculation through a
 * shared_ptr held by the lambda. ImagenCelda picks an image from the current row's fields, and
 * TextoImagen and RecursoImagen turn it into a label or a resource path.
 */
#include "CamposEstado.h"

#include "ConteoMarcajes.h"
#include "DModPrincipal.h"
#include "Esquema.h"
#include "RepositorioTerminales.h"
#include "TablaCursor.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace vts {

// LC_ALL overrides LC_TIME, which overrides LANG, as in POSIX. An empty variable counts as unset,
// and "C.UTF-8" counts as C.
QLocale LocaleOperador() {
    QByteArray nombre = qgetenv("LC_ALL");
    if (nombre.isEmpty()) nombre = qgetenv("LC_TIME");
    if (nombre.isEmpty()) nombre = qgetenv("LANG");
    if (nombre.isEmpty() || nombre == "C" || nombre.startsWith("C.") || nombre == "POSIX")
        return QLocale(QLocale::Spanish, QLocale::Spain);
    return QLocale::system();
}
namespace {

// The locale's long time format without its time-zone part ("t", "(t)"): stored times are
// wall-clock values with no zone.
QString FormatoHoraLarga(const QLocale& locale) {
    QString f = locale.timeFormat(QLocale::LongFormat);
    // Removes the blanks before a whole-word run of t together with its optional parentheses:
    // "HH:mm:ss t" and "HH:mm:ss (t)" both become "HH:mm:ss".
    f.remove(QRegularExpression(QStringLiteral("\\s*\\(?\\bt+\\b\\)?")));
    return f.trimmed();
}

// The locale's short date with the year in full: a two-digit year is ambiguous in a record of
// punches kept for years.
QString FormatoFechaCorta(const QLocale& locale) {
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // "dd/MM/yy" becomes "dd/MM/yyyy". A format that already has yyyy is left alone, since
    // replacing in it would give yyyyyyyy.
    if (!f.contains(QStringLiteral("yyyy"))) f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}

void TextoEstado(TTablaCursor& tb, const char* campoFecha, const char* campoNumero, const char* destino,
                 const QLocale& locale) {
    std::string texto;
    const std::string fecha = TextoFechaHora(tb.Campo(campoFecha), locale);
    if (!fecha.empty()) {
        const TValor& n = tb.Campo(campoNumero);
        // A count of -1 marks a failed run and appends " (ERROR)"; any other count goes in
        // parentheses, such as " (35)". Without a date the field is set to empty, so a row never
        // keeps another row's text.
        texto = fecha + (n.Entero() == -1 ? " (ERROR)" : " (" + n.Texto() + ")");
    }
    tb.AsignarCalculado(destino, texto);
}

} // namespace

std::string TextoFechaHora(const TValor& valor, const QLocale& locale) {
    if (valor.EsNulo()) return {};
    TPartesFecha p = valor.FechaHora().Partes();
    QString texto = locale.toString(QDate(p.anio, p.mes, p.dia), FormatoFechaCorta(locale));
    // Only an exact midnight, milliseconds included, drops the time. The QTime is built without
    // milliseconds, so they never show.
    if (p.hora || p.minuto || p.segundo || p.milisegundo)
        texto +=
            QLatin1Char(' ') + locale.toString(QTime(p.hora, p.minuto, p.segundo), FormatoHoraLarga(locale));
    return texto.toStdString();
}

namespace {

// Every row's punch counts, read once per read of the cursor's rows.
struct TConteosCursor {
    // The tb.Lecturas() value that the map belongs to; leidos separates "never read" from a read
    // numbered 0.
    uint64_t lectura = 0;
    bool leidos = false;
    std::map<int64_t, TConteoMarcajes> conteos;
};

void tbTerminalesCalcFields(TdmPrincipal& dm, TTablaCursor& tb, const QLocale& locale,
                            TConteosCursor& conteos) {
    TextoEstado(tb, col::kFechaHoraUltimaDescarga, col::kNumMarcajesUltimaDescarga, "CESTADO_ULTIMA_DESCARGA",
                locale);
    // The calculation runs for every row; recounting only when Lecturas changes makes one
    // statement per read instead of one per row.
    if (!conteos.leidos || conteos.lectura != tb.Lecturas()) {
        conteos.conteos = ContarMarcajesPorTerminal(dm);
        conteos.lectura = tb.Lecturas();
        conteos.leidos = true;
    }
    const auto it = conteos.conteos.find(tb.Campo(col::kId).Entero());
    // A terminal missing from the map gets a default-constructed TConteoMarcajes.
    const TConteoMarcajes c = it == conteos.conteos.end() ? TConteoMarcajes{} : it->second;
    tb.AsignarCalculado("CPTES_ENVIAR", c.pendientes);
    tb.AsignarCalculado("CRECHAZADOS", c.rechazados);
    TextoEstado(tb, col::kFechaHoraUltimoEnvio, col::kNumMarcajesUltimoEnvio, "CESTADO_ULTIMO_ENVIO", locale);
}

} // namespace

void InstalarCamposEstado(TdmPrincipal& dm, const QLocale& locale) {
    std::vector<TCampo> campos{
        {"CESTADO", ETipoCampo::Texto, 10},
        {"CESTADO_ULTIMA_DESCARGA", ETipoCampo::Texto, 100},
        {"CPTES_ENVIAR", ETipoCampo::Entero, 0},
        {"CESTADO_ULTIMO_ENVIO", ETipoCampo::Texto, 100},
        {"CIMG_ESTADO_ULTIMA_DESCARGA", ETipoCampo::Texto, 1},
        {"CIMG_ESTADO_ULTIMO_ENVIO", ETipoCampo::Texto, 1},
        {"CRECHAZADOS", ETipoCampo::Entero, 0},
    };
    // The map lives as long as the lambda that holds it. dm is held by reference, so it must
    // outlive the callback.
    auto conteos = std::make_shared<TConteosCursor>();
    dm.tbTerminales.DefinirCalculados(std::move(campos), [&dm, locale, conteos](TTablaCursor& tb) {
        tbTerminalesCalcFields(dm, tb, locale, *conteos);
    });
}

EImagenEstado ImagenCelda(const TTablaCursor& tb, std::string_view campo) {
    if (!tb.Activo() || tb.Vacia()) return EImagenEstado::Ninguna;
    std::string nombre(campo);
    // The field name is matched without regard to case, so "cestado" selects the same image as
    // "CESTADO".
    std::transform(nombre.begin(), nombre.end(), nombre.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (nombre == "CESTADO") {
        if (TerminalActivo(tb)) return EImagenEstado::Activo;
        // An inactive terminal shows NoActivo when configured, and Config otherwise.
        return TerminalConfigurado(tb) ? EImagenEstado::NoActivo : EImagenEstado::Config;
    }
    if (nombre == "CIMG_ESTADO_ULTIMA_DESCARGA") {
        if (tb.Campo(col::kFechaHoraUltimaDescarga).EsNulo()) return EImagenEstado::Ninguna;
        return tb.Campo(col::kNumMarcajesUltimaDescarga).Entero() == -1 ? EImagenEstado::Error
                                                                        : EImagenEstado::OK;
    }
    if (nombre == "CIMG_ESTADO_ULTIMO_ENVIO") {
        if (tb.Campo(col::kFechaHoraUltimoEnvio).EsNulo()) return EImagenEstado::Ninguna;
        // Unlike the download cell, which tests the count for -1, the send cell shows Error for
        // any non-empty error message.
        return tb.Campo(col::kMensajeErrorUltimoEnvio).Texto().empty() ? EImagenEstado::OK
                                                                       : EImagenEstado::Error;
    }
    return EImagenEstado::Ninguna;
}

const char* TextoImagen(EImagenEstado imagen) {
    switch (imagen) {
    case EImagenEstado::Activo:
        return "Activo";
    case EImagenEstado::NoActivo:
        return "No Activo";
    case EImagenEstado::Config:
        return "Falta configuración";
    case EImagenEstado::OK:
        return "OK";
    case EImagenEstado::Error:
        return "ERROR";
    case EImagenEstado::Ninguna:
        // Every enumerator is listed with no default, so a compiler can warn when one is added;
        // Ninguna falls through to empty text.
        break;
    }
    return "";
}

const char* RecursoImagen(EImagenEstado imagen) {
    switch (imagen) {
    case EImagenEstado::Activo:
        return ":/vts/estado/activo.svg";
    case EImagenEstado::NoActivo:
        return ":/vts/estado/no-activo.svg";
    case EImagenEstado::Config:
        return ":/vts/estado/config.svg";
    case EImagenEstado::OK:
        return ":/vts/estado/ok.svg";
    case EImagenEstado::Error:
        return ":/vts/estado/error.svg";
    case EImagenEstado::Ninguna:
        break;
    }
    return "";
}

} // namespace vts
