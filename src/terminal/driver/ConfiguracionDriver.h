#pragma once
// Settings of the terminal driver behind AnvizAtt.h, set once by the program at start-up (from the
// implementer's settings file) and by tests. Calls made later use the values current at that time.
#include "DefectosTerminal.h"

#include <array>
#include <string>

namespace vts::anviz {

struct TConfiguracionDriver {
    // Device behind COM1..COM8 (index 0 = COM1).
    std::array<std::string, 8> puertosCOM = PuertosCOMPorDefecto();
    std::string puertoUSB = kPuertoUSBPorDefecto;
    int baudios = kBaudiosSeriePorDefecto; // serial and USB lines, always 8N1
    int msConexion = kMsConexionTerminalPorDefecto;
    int msRespuesta = kMsRespuestaTerminalPorDefecto;
    // Pages of 25 records read for each chunk the caller polls for. The caller pauses before every
    // poll, so a chunk of several pages keeps that pause from dominating a long download.
    int paginasPorTrozo = 16;
};

void ConfigurarDriver(const TConfiguracionDriver& configuracion);
TConfiguracionDriver ConfiguracionActual();

} // namespace vts::anviz
