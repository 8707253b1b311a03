#include "MotorEmbebido.h"

#include "AjustesImplementador.h"
#include "RutaAplicacion.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vts {

bool EsAlmacenRemoto(const std::string& ruta) {
    const auto dosPuntos = ruta.find(':');
    if (dosPuntos == std::string::npos || dosPuntos == 0) return false;
    // A local path may hold a colon further on; a server name comes before any separator.
    return ruta.substr(0, dosPuntos).find('/') == std::string::npos;
}

std::filesystem::path RaizMotorInstalacion() {
    const auto exe = DirectorioEjecutable();
    std::error_code ec;
    for (const auto& candidata : {exe / "firebird", exe / ".." / "lib" / "veltiemposync" / "firebird"})
        if (std::filesystem::is_regular_file(candidata / "firebird.conf", ec))
            return std::filesystem::weakly_canonical(candidata, ec);
    return {};
}

TEntornoMotor EntornoMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen) {
    TEntornoMotor e;
    e.raiz = ajustes.raizMotor.empty() ? RaizMotorInstalacion() : std::filesystem::path(ajustes.raizMotor);
    if (!ajustes.directorioBloqueos.empty()) {
        e.bloqueos = ajustes.directorioBloqueos;
    } else if (!almacen.empty() && !EsAlmacenRemoto(almacen.string())) {
        e.bloqueos = std::filesystem::absolute(almacen).parent_path() / "firebird-lock";
    }
    return e;
}

void PrepararMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen) {
    const TEntornoMotor e = EntornoMotor(ajustes, almacen);
    if (!e.raiz.empty()) setenv("FIREBIRD", e.raiz.c_str(), 0);
    if (!e.bloqueos.empty()) setenv("FIREBIRD_LOCK", e.bloqueos.c_str(), 0);
    const char* bloqueos = std::getenv("FIREBIRD_LOCK");
    std::error_code ec;
    if (bloqueos && *bloqueos && !std::filesystem::exists(bloqueos, ec) &&
        std::filesystem::create_directories(bloqueos, ec))
        ::chmod(bloqueos, 02770); // the group of the directory above is kept for the files within
}

} // namespace vts
