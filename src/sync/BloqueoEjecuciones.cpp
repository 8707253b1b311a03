#include "BloqueoEjecuciones.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace vts {
namespace {

// This process's holds: a lock file's descriptor and how many holders share it. The kernel's
// lock belongs to the open file, so a second open in the same process would wait for the first.
struct Tenencia {
    int fd = -1;
    int titulares = 0;
};
std::mutex mutexTenencias;
std::map<std::filesystem::path, Tenencia> tenencias;

enum class Modo { Intentar, Esperar };

// Takes the lock of `fichero` once in this process; true when held. `abandonar` is asked between
// attempts when waiting.
bool Tomar(const std::filesystem::path& fichero, Modo modo, const std::function<bool()>& abandonar) {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mutexTenencias);
            Tenencia& t = tenencias[fichero];
            if (t.titulares > 0) {
                ++t.titulares;
                return true;
            }
            if (t.fd < 0) t.fd = ::open(fichero.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
            // No file to lock is no worse than before: the engine's own locking still guards the
            // store.
            if (t.fd < 0 || ::flock(t.fd, LOCK_EX | LOCK_NB) == 0) {
                t.titulares = 1;
                return true;
            }
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) { // a lock the system cannot give does not stop the run
                t.titulares = 1;
                return true;
            }
        }
        if (modo == Modo::Intentar) return false;
        if (abandonar ? abandonar() : (::usleep(100'000), false)) return false;
    }
}

void Dejar(const std::filesystem::path& fichero) {
    std::lock_guard<std::mutex> g(mutexTenencias);
    auto it = tenencias.find(fichero);
    if (it == tenencias.end() || --it->second.titulares > 0) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    tenencias.erase(it);
}

} // namespace

std::filesystem::path TBloqueoEjecuciones::Fichero(const std::filesystem::path& almacen) {
    const char* dir = std::getenv("FIREBIRD_LOCK");
    if (!dir || !*dir) return {};
    return std::filesystem::path(dir) / ("sincronizacion-" + almacen.filename().string() + ".lock");
}

TBloqueoEjecuciones::TBloqueoEjecuciones(const std::filesystem::path& almacen)
    : fichero_(almacen.empty() ? std::filesystem::path() : Fichero(almacen)) {}

TBloqueoEjecuciones::~TBloqueoEjecuciones() {
    Soltar();
}

bool TBloqueoEjecuciones::Intentar() {
    if (!tomado_) tomado_ = fichero_.empty() || Tomar(fichero_, Modo::Intentar, {});
    return tomado_;
}

bool TBloqueoEjecuciones::Esperar(const std::function<bool()>& abandonar) {
    if (!tomado_) tomado_ = fichero_.empty() || Tomar(fichero_, Modo::Esperar, abandonar);
    return tomado_;
}

void TBloqueoEjecuciones::Soltar() {
    if (tomado_ && !fichero_.empty()) Dejar(fichero_);
    tomado_ = false;
}

} // namespace vts
