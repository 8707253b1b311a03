#pragma once
// Settings of the terminal driver behind AnvizAtt.h, set once by the program at start-up (from the
// implementer's settings file) and by tests. Calls made later use the values current at that time.
#include <array>
#include <string>

namespace vts::anviz {

struct ConfiguracionDriver {
    // Device behind COM1..COM8 (index 0 = COM1).
    std::array<std::string, 8> puertosCOM{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3",
                                          "/dev/ttyS4", "/dev/ttyS5", "/dev/ttyS6", "/dev/ttyS7"};
    std::string puertoUSB = "/dev/ttyUSB0";
    int baudios = 9600;     // serial and USB lines, always 8N1
    int msConexion = 5000;  // TCP connect
    int msRespuesta = 3000; // each answer of the terminal, from the end of the request
    // Pages of 25 records read for each chunk the caller polls for. The caller pauses before every
    // poll, so a chunk of several pages keeps that pause from dominating a long download.
    int paginasPorTrozo = 16;
};

void ConfigurarDriver(const ConfiguracionDriver& configuracion);
ConfiguracionDriver ConfiguracionActual();

} // namespace vts::anviz
