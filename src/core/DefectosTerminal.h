#pragma once
// Default values of how terminals are reached, in one place: the implementer's settings start from
// them and so does the terminal driver (which has no store and no Qt, hence header-only).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vts {

inline constexpr int kMsConexionTerminalPorDefecto = 5000;  // TCP connect
inline constexpr int kMsRespuestaTerminalPorDefecto = 5000; // each answer, from the end of the request
inline constexpr int kBaudiosSeriePorDefecto = 9600;
inline constexpr const char* kPuertoUSBPorDefecto = "/dev/ttyUSB0";

// Device behind COM1..COM8 (index 0 = COM1).
inline std::array<std::string, 8> PuertosCOMPorDefecto() {
    return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3",
            "/dev/ttyS4", "/dev/ttyS5", "/dev/ttyS6", "/dev/ttyS7"};
}

// The limits of a terminal's fields as the terminal takes them: the largest terminal number (the
// device id every command addresses; the library's calls take a signed 32-bit number) and the
// bytes of the sign-in's user name and of its password.
inline constexpr int32_t kNumeroTerminalMaximo = 2147483647;
inline constexpr std::size_t kLongitudCredencialTerminal = 12;

} // namespace vts
