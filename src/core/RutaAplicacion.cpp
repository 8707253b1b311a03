/*
 * Locates the running program and the user's state folder. The executable's directory comes from
 * resolving /proc/self/exe, with the working directory as the fallback, and the state folder goes
 * under the XDG state base or the home directory.
 */
#include "RutaAplicacion.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vts {

std::filesystem::path DirectorioEjecutable() {
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

std::string RutaAplicacion() {
    std::string r = DirectorioEjecutable().string();
    if (r.empty() || r.back() != '/') r += '/';
    return r;
}

std::filesystem::path CarpetaEstadoUsuario() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        return {};
    }
    const std::filesystem::path carpeta = base / "veltiemposync";
    std::error_code ec;
    // The base is created first so that mkdir has a parent. Mode 0700 applies only when mkdir
    // creates the folder; a folder that already exists keeps its mode.
    std::filesystem::create_directories(base, ec);
    ::mkdir(carpeta.c_str(), 0700);
    return carpeta;
}

} // namespace vts
