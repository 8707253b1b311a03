#include "DireccionServicio.h"

#include <QString>
#include <QUrl>

#include <cctype>

namespace vts {
namespace {

std::optional<TDireccionServicio> Rechazo(std::string* motivo, const char* texto) {
    if (motivo) *motivo = texto;
    return std::nullopt;
}

// The length of a leading "scheme:" (letters, digits, "+", "-", "." after a letter), 0 without one.
std::size_t LargoEsquema(const std::string& url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
    std::size_t i = 1;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.'))
        ++i;
    return i < url.size() && url[i] == ':' ? i + 1 : 0;
}

std::string Minusculas(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::optional<TDireccionServicio> LeerDireccionServicio(const std::string& url, std::string* motivo) {
    if (url.empty()) return Rechazo(motivo, "está vacía");
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return Rechazo(motivo, "contiene espacios o caracteres de control");
    std::string completa = url;
    const std::size_t esquema = LargoEsquema(url);
    const bool conBarras = esquema > 0 && url.compare(esquema, 2, "//") == 0;
    if (esquema > 0 && !conBarras) {
        // "host:443/path" has a port after the colon; anything else is a scheme without "//".
        if (esquema >= url.size() || !std::isdigit(static_cast<unsigned char>(url[esquema])))
            return Rechazo(motivo, "falta '//' tras el esquema; empiece por https://");
        completa = "https://" + url;
    } else if (esquema == 0) {
        // Without a scheme the first segment would become the host; "https/ws" gives "https" and
        // is refused.
        const std::string palabra = Minusculas(url.substr(0, url.find('/')));
        if (palabra == "http" || palabra == "https")
            return Rechazo(motivo, "falta el nombre del servidor tras el esquema; empiece por https://");
        completa = "https://" + url;
    } else {
        // esquema counts the colon, so the name stops one byte before it.
        const std::string nombre = Minusculas(url.substr(0, esquema - 1));
        if (nombre != "https" && nombre != "http")
            return Rechazo(motivo, "el esquema debe ser https:// (el servicio siempre se alcanza por TLS)");
    }
    const QUrl q(QString::fromStdString(completa), QUrl::StrictMode);
    if (!q.isValid()) return Rechazo(motivo, "no es una dirección web válida");
    if (q.host().isEmpty()) return Rechazo(motivo, "falta el nombre del servidor");
    if (!q.userInfo().isEmpty()) return Rechazo(motivo, "no puede llevar usuario ni contraseña");
    // port() is -1 when the address names none.
    if (q.port() != -1 && q.port() != 443)
        return Rechazo(motivo, "el servicio siempre se alcanza por el puerto 443; quite el puerto");
    if (q.hasFragment()) return Rechazo(motivo, "no puede llevar '#'");
    TDireccionServicio d;
    d.host = q.host(QUrl::FullyEncoded).toStdString();
    // A colon in the host can only be an IPv6 address, which the Host header needs in brackets.
    if (d.host.find(':') != std::string::npos) d.host = "[" + d.host + "]";
    d.ruta = q.path(QUrl::FullyEncoded).toStdString();
    if (d.ruta.empty()) d.ruta = "/";
    if (q.hasQuery()) d.ruta += "?" + q.query(QUrl::FullyEncoded).toStdString();
    return d;
}

} // namespace vts
