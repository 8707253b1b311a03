#include "RutaAplicacion.h"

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

} // namespace vts
