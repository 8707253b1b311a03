/*
 * Converts between the terminals' 32-bit second counter and civil date-time fields, formats and
 * strictly parses the "yyyy-mm-dd hh:nn:ss" text, and packs or unpacks the 14-byte record
 * big-endian. Both time conversions go through Calendario day numbers offset by the day number of
 * 2000-01-02, so they share one origin and invert each other for valid dates in range.
 */
#include "RegistroAnviz.h"

#include "Calendario.h"

#include <charconv>
#include <cstdio>

namespace vts::anviz {

namespace {

using calendario::CivilDesdeDias;
using calendario::DiasDelMes;
using calendario::DiasDesdeCivil;

// Day number of the counter's zero; subtracting it turns a calendar day number into days since the
// epoch.
constexpr std::int64_t kDiaEpoca = DiasDesdeCivil(2000, 1, 2);

// Exactly `ancho` decimal digits: no sign, no blank.
bool LeerNumero(std::string_view texto, std::size_t pos, std::size_t ancho, int& valor) {
    // from_chars alone would accept a leading minus sign, so each character is checked to be a
    // digit first.
    for (std::size_t i = pos; i < pos + ancho; ++i)
        if (texto[i] < '0' || texto[i] > '9') return false;
    const char* inicio = texto.data() + pos;
    const auto [fin, ec] = std::from_chars(inicio, inicio + ancho, valor);
    return ec == std::errc() && fin == inicio + ancho;
}

} // namespace

TFechaCivil FechaDeSegundosAnviz(std::uint32_t segundos) {
    TFechaCivil f;
    // Whole days go through the calendar and the remainder becomes the time: 90061 s is 1 day plus
    // 3661 s, giving 2000-01-03 01:01:01.
    CivilDesdeDias(kDiaEpoca + static_cast<std::int64_t>(segundos / 86400), f.anio, f.mes, f.dia);
    const std::uint32_t resto = segundos % 86400;
    f.hora = static_cast<int>(resto / 3600);
    f.minuto = static_cast<int>(resto / 60 % 60);
    f.segundo = static_cast<int>(resto % 60);
    return f;
}

std::optional<std::uint32_t> SegundosAnvizDeFecha(const TFechaCivil& f) {
    // The day is checked against the real month length, so 2001-02-29 is refused rather than
    // rolling into March.
    if (f.mes < 1 || f.mes > 12 || f.dia < 1 || f.dia > DiasDelMes(f.anio, f.mes)) return std::nullopt;
    if (f.hora < 0 || f.hora > 23 || f.minuto < 0 || f.minuto > 59 || f.segundo < 0 || f.segundo > 59)
        return std::nullopt;
    const std::int64_t s =
        (DiasDesdeCivil(f.anio, static_cast<unsigned>(f.mes), static_cast<unsigned>(f.dia)) - kDiaEpoca) *
            86400 +
        f.hora * 3600 + f.minuto * 60 + f.segundo;
    // Dates before 2000-01-02 give a negative count and dates past the counter's end exceed
    // 0xFFFFFFFF; both are refused instead of wrapping.
    if (s < 0 || s > 0xFFFFFFFFLL) return std::nullopt;
    return static_cast<std::uint32_t>(s);
}

std::string TextoFecha(const TFechaCivil& f) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", f.anio, f.mes, f.dia, f.hora,
                  f.minuto, f.segundo);
    return texto;
}

std::optional<TFechaCivil> LeerTextoFecha(std::string_view t) {
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    TFechaCivil f;
    if (!LeerNumero(t, 0, 4, f.anio) || !LeerNumero(t, 5, 2, f.mes) || !LeerNumero(t, 8, 2, f.dia) ||
        !LeerNumero(t, 11, 2, f.hora) || !LeerNumero(t, 14, 2, f.minuto) || !LeerNumero(t, 17, 2, f.segundo))
        return std::nullopt;
    if (f.mes < 1 || f.mes > 12 || f.dia < 1 || f.dia > DiasDelMes(f.anio, f.mes) || f.hora > 23 ||
        f.minuto > 59 || f.segundo > 59)
        return std::nullopt;
    return f;
}

TRegistroAnviz DecodificarRegistro(std::span<const std::uint8_t, kTamRegistroAnviz> b) {
    TRegistroAnviz r;
    // The user code is five big-endian bytes: 00 00 01 23 45 yields 0x12345.
    for (int i = 0; i < 5; ++i)
        r.codigoUsuario = (r.codigoUsuario << 8) | b[i];
    r.segundos =
        (std::uint32_t{b[5]} << 24) | (std::uint32_t{b[6]} << 16) | (std::uint32_t{b[7]} << 8) | b[8];
    r.copia = b[9];
    r.tipo = b[10];
    r.codigoTrabajo = (std::uint32_t{b[11]} << 16) | (std::uint32_t{b[12]} << 8) | b[13];
    return r;
}

std::array<std::uint8_t, kTamRegistroAnviz> CodificarRegistro(const TRegistroAnviz& r) {
    std::array<std::uint8_t, kTamRegistroAnviz> b{};
    // Each field is written most significant byte first, mirroring DecodificarRegistro; shifts
    // from 32 down to 0 keep only the low 40 bits of the user code.
    for (int i = 0; i < 5; ++i)
        b[i] = static_cast<std::uint8_t>(r.codigoUsuario >> (8 * (4 - i)));
    for (int i = 0; i < 4; ++i)
        b[5 + i] = static_cast<std::uint8_t>(r.segundos >> (8 * (3 - i)));
    b[9] = r.copia;
    b[10] = r.tipo;
    for (int i = 0; i < 3; ++i)
        b[11 + i] = static_cast<std::uint8_t>(r.codigoTrabajo >> (8 * (2 - i)));
    return b;
}

} // namespace vts::anviz
