/*
 * Computes a 16-bit CRC a byte at a time from a 256-entry table built at compile time, shifting
 * bits out least-significant first. The caller supplies the starting value.
 */
#include "Crc16.h"

#include <array>

namespace vts::anviz {

namespace {

constexpr std::array<std::uint16_t, 256> TablaCrc() {
    std::array<std::uint16_t, 256> tabla{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t v = static_cast<std::uint16_t>(i);
        for (int b = 0; b < 8; ++b)
            v = (v & 1) ? static_cast<std::uint16_t>((v >> 1) ^ 0x8408) : (v >> 1);
        tabla[i] = v;
    }
    return tabla;
}

constexpr auto kTabla = TablaCrc();
// Checks a few table entries at compile time.
static_assert(kTabla[1] == 0x1189 && kTabla[2] == 0x2312 && kTabla[3] == 0x329B);

} // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> datos, std::uint16_t inicial) {
    std::uint16_t crc = inicial;
    for (std::uint8_t b : datos)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTabla[(crc ^ b) & 0xFF]);
    return crc;
}

} // namespace vts::anviz
