#pragma once
// CRC-16/MCRF4XX as the terminals use it: polynomial 0x1021 processed LSB first (0x8408),
// initial value 0xFFFF, no final XOR. Sent low byte first after the bytes it covers.
#include <cstdint>
#include <span>

namespace vts::anviz {

std::uint16_t Crc16(std::span<const std::uint8_t> datos, std::uint16_t inicial = 0xFFFF);

} // namespace vts::anviz
