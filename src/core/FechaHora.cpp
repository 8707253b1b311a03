#include "FechaHora.h"

#include "Calendario.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vts {
namespace {

using calendario::CivilDesdeDias;
using calendario::DiasDelMes;
using calendario::DiasDesdeCivil;

constexpr long long kDia0 = DiasDesdeCivil(1899, 12, 30);
constexpr long long kMsDia = 86400000LL;

// Whole day and milliseconds of the day. Negative values follow the day-count convention: the
// integer part is the day and the fraction's magnitude is the time of that day.
void Separar(double v, long long& dia, long long& ms) {
    double entero = std::trunc(v);
    double fraccion = std::fabs(v - entero);
    dia = static_cast<long long>(entero);
    // The fraction rarely lands exactly on a millisecond: take the nearest one when it is within the
    // binary error of an exact encoding (two units in the last place of the day count, which grows
    // with the date: some hundredths of a millisecond in year 9999), truncate otherwise.
    double exacto = fraccion * static_cast<double>(kMsDia);
    double cercano = std::round(exacto);
    const double ulp = std::nextafter(std::fabs(v), HUGE_VAL) - std::fabs(v);
    const double tolerancia = std::max(1e-3, 2 * ulp * static_cast<double>(kMsDia));
    ms = std::fabs(exacto - cercano) < tolerancia ? static_cast<long long>(cercano)
                                                  : static_cast<long long>(exacto);
    if (ms >= kMsDia) ms = kMsDia - 1;
}

std::string Formatear(const char* fmt, int a, int b, int c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

} // namespace

bool TFechaHora::CodificarFecha(int anio, int mes, int dia, TFechaHora& out) {
    if (anio < 1 || anio > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > DiasDelMes(anio, mes))
        return false;
    out = TFechaHora(static_cast<double>(DiasDesdeCivil(anio, mes, dia) - kDia0));
    return true;
}

bool TFechaHora::CodificarHora(int hora, int minuto, int segundo, int ms, TFechaHora& out) {
    if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59 || ms < 0 ||
        ms > 999)
        return false;
    long long total = ((hora * 60LL + minuto) * 60 + segundo) * 1000 + ms;
    out = TFechaHora(static_cast<double>(total) / static_cast<double>(kMsDia));
    return true;
}

bool TFechaHora::Codificar(const TPartesFecha& p, TFechaHora& out) {
    TFechaHora f, h;
    if (!CodificarFecha(p.anio, p.mes, p.dia, f) ||
        !CodificarHora(p.hora, p.minuto, p.segundo, p.milisegundo, h))
        return false;
    // Before day 0 the time of day is added to the magnitude, as the day-count convention does.
    out = TFechaHora(f.Dias() >= 0 ? f.Dias() + h.Dias() : f.Dias() - h.Dias());
    return true;
}

TFechaHora TFechaHora::De(int anio, int mes, int dia, int hora, int minuto, int segundo, int ms) {
    TFechaHora r;
    if (!Codificar({anio, mes, dia, hora, minuto, segundo, ms}, r))
        throw std::invalid_argument("invalid date-time");
    return r;
}

TPartesFecha TFechaHora::Partes() const {
    long long dia, ms;
    Separar(dias_, dia, ms);
    TPartesFecha p;
    CivilDesdeDias(dia + kDia0, p.anio, p.mes, p.dia);
    p.milisegundo = static_cast<int>(ms % 1000);
    long long s = ms / 1000;
    p.segundo = static_cast<int>(s % 60);
    p.minuto = static_cast<int>((s / 60) % 60);
    p.hora = static_cast<int>(s / 3600);
    return p;
}

TFechaHora TFechaHora::SinFraccion() const {
    TPartesFecha p = Partes();
    p.milisegundo = 0;
    TFechaHora r;
    return Codificar(p, r) ? r : *this;
}

TFechaHora TFechaHora::SoloFecha() const {
    TPartesFecha p = Partes();
    TFechaHora r;
    return CodificarFecha(p.anio, p.mes, p.dia, r) ? r : *this;
}

std::tm TFechaHora::ATm() const {
    TPartesFecha p = Partes();
    std::tm t{};
    t.tm_year = p.anio - 1900;
    t.tm_mon = p.mes - 1;
    t.tm_mday = p.dia;
    t.tm_hour = p.hora;
    t.tm_min = p.minuto;
    t.tm_sec = p.segundo;
    t.tm_isdst = -1;
    return t;
}

TFechaHora TFechaHora::DeTm(const std::tm& t) {
    TFechaHora r;
    Codificar({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0}, r);
    return r;
}

TFechaHora TFechaHora::Ahora() {
    using namespace std::chrono;
    auto ahora = system_clock::now();
    std::time_t t = system_clock::to_time_t(ahora);
    std::tm local{};
    localtime_r(&t, &local);
    int ms = static_cast<int>(duration_cast<milliseconds>(ahora.time_since_epoch()).count() % 1000);
    TFechaHora h;
    CodificarHora(local.tm_hour, local.tm_min, local.tm_sec, ms, h);
    TFechaHora f;
    CodificarFecha(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, f);
    return TFechaHora(f.Dias() + h.Dias());
}

std::string FechaHoraSQL(TFechaHora fh) {
    TPartesFecha p = fh.Partes();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.mes, p.dia, p.anio, p.hora, p.minuto,
                  p.segundo);
    return buf;
}

std::string FechaISO(TFechaHora fh) {
    TPartesFecha p = fh.Partes();
    return Formatear("%04d-%02d-%02d", p.anio, p.mes, p.dia);
}

std::string HoraISO(TFechaHora fh) {
    TPartesFecha p = fh.Partes();
    return Formatear("%02d:%02d:%02d", p.hora, p.minuto, p.segundo);
}

std::string FechaHoraISO(TFechaHora fh) {
    return FechaISO(fh) + " " + HoraISO(fh);
}

std::string FechaHoraISOConZona(TFechaHora fh) {
    std::tm t = fh.ATm();
    t.tm_isdst = -1; // the zone's rules decide, also for the hour a clock change repeats
    std::mktime(&t); // fills tm_gmtoff with the zone's offset at that moment
    const long desfase = t.tm_gmtoff;
    const long minutos = (desfase < 0 ? -desfase : desfase) / 60;
    char zona[40];
    std::snprintf(zona, sizeof zona, "%c%02ld:%02ld", desfase < 0 ? '-' : '+', minutos / 60, minutos % 60);
    return FechaISO(fh) + "T" + HoraISO(fh) + zona;
}

bool LeerFechaHoraISO(const std::string& texto, TFechaHora& out) {
    TPartesFecha p;
    int n = 0;
    if (texto.size() == 10) {
        if (std::sscanf(texto.c_str(), "%4d-%2d-%2d%n", &p.anio, &p.mes, &p.dia, &n) != 3 || n != 10)
            return false;
    } else if (texto.size() == 19) {
        if (std::sscanf(texto.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &p.anio, &p.mes, &p.dia, &p.hora,
                        &p.minuto, &p.segundo, &n) != 6 ||
            n != 19)
            return false;
    } else {
        return false;
    }
    return TFechaHora::Codificar(p, out);
}

} // namespace vts
