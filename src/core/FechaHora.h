#pragma once
// The day-count date-time shared by every subsystem: days since 30 December 1899 (day 0), with the
// time of day as the fraction. Values are naive wall-clock times: nothing here knows a time zone.
#include <cstdint>
#include <ctime>
#include <string>

namespace vts {

struct TPartesFecha {
    int anio = 1899, mes = 12, dia = 30;
    int hora = 0, minuto = 0, segundo = 0, milisegundo = 0;
};

class TFechaHora {
  public:
    constexpr TFechaHora() = default;
    constexpr explicit TFechaHora(double dias) : dias_(dias) {}

    constexpr double Dias() const { return dias_; }

    // Exact calendar arithmetic; an invalid date or time gives false and leaves `out` untouched.
    static bool Codificar(const TPartesFecha& partes, TFechaHora& out);
    static bool CodificarFecha(int anio, int mes, int dia, TFechaHora& out);
    static bool CodificarHora(int hora, int minuto, int segundo, int ms, TFechaHora& out);
    // Convenience for literals in code and tests; throws std::invalid_argument on an invalid value.
    static TFechaHora De(int anio, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0,
                         int ms = 0);

    // Milliseconds are truncated from the exact value (a fraction of a second is never rounded up
    // into the next second).
    TPartesFecha Partes() const;

    // The whole-second value (fraction of the second dropped).
    TFechaHora SinFraccion() const;
    TFechaHora SoloFecha() const;

    std::tm ATm() const;                      // naive broken-down value, tm_isdst = -1, no normalisation
    static TFechaHora DeTm(const std::tm& t); // fields taken as they are, no time-zone step

    // Current local wall-clock time, whole milliseconds.
    static TFechaHora Ahora();

    friend constexpr bool operator==(TFechaHora a, TFechaHora b) { return a.dias_ == b.dias_; }
    friend constexpr auto operator<=>(TFechaHora a, TFechaHora b) { return a.dias_ <=> b.dias_; }

  private:
    double dias_ = 0.0;
};

// "mm/dd/yyyy hh:nn:ss": the SQL date-time literal of the store, without quotes.
std::string FechaHoraSQL(TFechaHora fh);
// "yyyy-mm-dd hh:nn:ss", the form used by the CLI and JSON output.
std::string FechaHoraISO(TFechaHora fh);
// "yyyy-mm-ddThh:nn:ss+hh:mm": the value read as this machine's local time, with the offset from UTC
// the local zone has at that moment (the times a monitoring system reads).
std::string FechaHoraISOConZona(TFechaHora fh);
// "yyyy-mm-dd" and "hh:nn:ss" separately (punch elements of the upload).
std::string FechaISO(TFechaHora fh);
std::string HoraISO(TFechaHora fh);
// Parses "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss"; false on anything else.
bool LeerFechaHoraISO(const std::string& texto, TFechaHora& out);

} // namespace vts
