#pragma once
// The implementer's settings: VelTiempoSync.ini in the configuration directory (beside the
// executable unless `--config DIR` or VELTIEMPOSYNC_CONFIG names another). A missing file or key
// means the default. The database password is kept protected; a value written there in clear by
// hand is used as it is.
#include "DefectosTerminal.h"
#include "ProteccionSecretos.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

namespace vts {

struct TAjustesImplementador {
    std::string usuarioBD = "SYSDBA";
    std::string claveBD; // in clear, in memory only
    std::string hostServicio = "www.veltiempo.com";
    std::string ficheroCAExtra; // extra trusted CA file (PEM), empty = system store only
    // Trials only, never written by Guardar: where to connect instead of the service's host on
    // port 443, libcurl's CONNECT_TO form "host:443:127.0.0.1:PORT". The certificate is still
    // checked against the host name of the URL.
    std::string conectarA;
    long segundosConexionHTTP = 30;
    long segundosSinProgresoHTTP = 60;
    long segundosTotalesHTTP = 180;                   // a whole exchange with the service
    std::size_t bytesMaximosRespuestaHTTP = 4u << 20; // a larger answer is a failed exchange
    // Upload batches in flight at once, 1 to kMaximoLotesEnVueloHTTP; another value means the default.
    static constexpr int kMaximoLotesEnVueloHTTP = 4;
    int lotesEnVueloHTTP = 1;
    std::array<std::string, 8> puertosCOM = PuertosCOMPorDefecto();
    std::string puertoUSB = kPuertoUSBPorDefecto;
    int baudiosSerie = kBaudiosSeriePorDefecto;
    int msConexionTerminal = kMsConexionTerminalPorDefecto;
    int msRespuestaTerminal = kMsRespuestaTerminalPorDefecto;
    // Where the store is: empty = VelTiempoSync.gdb beside the executable; a relative path is taken
    // from the configuration directory; "host:/path" names a store served by a Firebird server.
    std::string rutaBaseDatos;
    // The embedded engine's root (its firebird.conf chooses the engine mode) and lock directory;
    // empty = the defaults of MotorEmbebido.h.
    std::string raizMotor;
    std::string directorioBloqueos;

    // "https://" + host + "/veltiempo/ws/"
    std::string URLBaseWSPorDefecto() const;

    // The configuration directory: the one given to FijarDirectorioConfiguracion, else the
    // environment variable VELTIEMPOSYNC_CONFIG, else the executable's directory when it holds
    // VelTiempoSync.ini or VelTiempoSync.gdb (the portable layout), else the installation's settings
    // directory when it exists (DirectorioInstalacion), else the executable's directory.
    static std::filesystem::path DirectorioConfiguracion();
    // The settings directory of a program installed in `programa` (".../bin"): /etc/veltiemposync
    // for /usr/bin and /usr/local/bin, PREFIX/etc/veltiemposync for another PREFIX/bin; empty for
    // any other folder.
    static std::filesystem::path DirectorioInstalacion(const std::filesystem::path& programa);
    // True when the settings are not the executable's own folder (an installation, --config or
    // VELTIEMPOSYNC_CONFIG): nothing is written beside the executable then.
    static bool EsInstalacion();
    static void FijarDirectorioConfiguracion(std::filesystem::path dir);
    static std::filesystem::path RutaPorDefecto(); // VelTiempoSync.ini in the configuration directory
    static TAjustesImplementador Leer(const std::filesystem::path& ini, const TProteccionSecretos& protector);
    // Everything but the database password, which stays empty (no key file is touched).
    static TAjustesImplementador LeerSinClave(const std::filesystem::path& ini);
    // Writes every value; the database password in protected form. A file that was there keeps its
    // owner, group and mode (the installation's file stays readable by the service's group when
    // root saves it). Throws std::runtime_error, naming the file, when it cannot be written.
    void Guardar(const std::filesystem::path& ini, const TProteccionSecretos& protector) const;
};

} // namespace vts
