#pragma once
// The terminals' 14-byte attendance record and its time value. Times are the terminal's naive
// wall-clock time: seconds counted from 2000-01-02 00:00:00 (one day after the manual's wording,
// as real units behave), converted by calendar arithmetic alone so no time zone or DST rule can
// shift a punch.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vts::anviz {

struct TFechaCivil {
    int anio = 2000, mes = 1, dia = 2;
    int hora = 0, minuto = 0, segundo = 0;
    friend auto operator<=>(const TFechaCivil&, const TFechaCivil&) = default;
};

TFechaCivil FechaDeSegundosAnviz(std::uint32_t segundos);
// nullopt for an invalid date or time, or one outside the range of the 32-bit counter.
std::optional<std::uint32_t> SegundosAnvizDeFecha(const TFechaCivil& fecha);
// "yyyy-mm-dd hh:nn:ss"
std::string TextoFecha(const TFechaCivil& fecha);
// Reads exactly "yyyy-mm-dd hh:nn:ss"; nullopt for anything else or an invalid date or time.
std::optional<TFechaCivil> LeerTextoFecha(std::string_view texto);

inline constexpr std::size_t kTamRegistroAnviz = 14;
inline constexpr std::uint64_t kMaxCodigoUsuario = 0xFF'FFFF'FFFFULL; // 40 bits

struct TRegistroAnviz {
    std::uint64_t codigoUsuario = 0; // 40-bit user code
    std::uint32_t segundos = 0;      // since 2000-01-02 00:00:00, terminal wall-clock time
    // How the punch was verified: a bit mask (1 fingerprint 1, 2 fingerprint 2, 4 password, 8 card),
    // the finger index possibly in the high nibble. Kept raw: firmware variants add values, and no
    // value makes a record invalid.
    std::uint8_t copia = 0;
    std::uint8_t tipo = 0;           // record-type byte: bit 7 door, bits 0-3 attendance state
    std::uint32_t codigoTrabajo = 0; // 24-bit work code

    int Estado() const { return tipo & 0x0F; }
    bool Puerta() const { return (tipo & 0x80) != 0; }
    TFechaCivil Fecha() const { return FechaDeSegundosAnviz(segundos); }
    friend bool operator==(const TRegistroAnviz&, const TRegistroAnviz&) = default;
};

TRegistroAnviz DecodificarRegistro(std::span<const std::uint8_t, kTamRegistroAnviz> bytes);
// User codes above 40 bits and work codes above 24 bits are cut to their field width.
std::array<std::uint8_t, kTamRegistroAnviz> CodificarRegistro(const TRegistroAnviz& registro);

} // namespace vts::anviz
