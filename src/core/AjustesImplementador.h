#pragma once
// The implementer's settings: VelTiempoSync.ini beside the executable (INI). A missing file or key
// means the default. The database password is kept protected; a value written there in clear by
// hand is used as it is.
#include "DefectosTerminal.h"
#include "ProteccionSecretos.h"

#include <array>
#include <filesystem>
#include <string>

namespace vts {

struct TAjustesImplementador {
    std::string usuarioBD = "SYSDBA";
    std::string claveBD;                 // in clear, in memory only
    std::string hostServicio = "www.veltiempo.com";
    std::string ficheroCAExtra;          // extra trusted CA file (PEM), empty = system store only
    long segundosConexionHTTP = 30;
    long segundosSinProgresoHTTP = 60;
    std::array<std::string, 8> puertosCOM = PuertosCOMPorDefecto();
    std::string puertoUSB = kPuertoUSBPorDefecto;
    int baudiosSerie = kBaudiosSeriePorDefecto;
    int msConexionTerminal = kMsConexionTerminalPorDefecto;
    int msRespuestaTerminal = kMsRespuestaTerminalPorDefecto;

    // "https://" + host + "/veltiempo/ws/"
    std::string URLBaseWSPorDefecto() const;

    static std::filesystem::path RutaPorDefecto(); // VelTiempoSync.ini beside the executable
    static TAjustesImplementador Leer(const std::filesystem::path& ini, const TProteccionSecretos& protector);
    // Writes every value; the database password in protected form.
    void Guardar(const std::filesystem::path& ini, const TProteccionSecretos& protector) const;
};

} // namespace vts
