#include "BloqueoEjecuciones.h"

#include "AlmacenServidor.h"
#include "MotorEmbebido.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vts {
namespace {

// This process's holds: a lock file's descriptor and how many holders share it. The kernel's
// lock belongs to the open file, so a second open in the same process would wait for the first.
struct TTenencia {
    int fd = -1;
    int titulares = 0;
};
std::mutex mutexTenencias;
std::map<std::filesystem::path, TTenencia> tenencias;

enum class EModo { Intentar, Esperar };

// A store on a server: its lock lives in the store (TBloqueoEnAlmacen), one per store and process,
// shared by this process's holders as the file lock's descriptor is.
struct TTenenciaAlmacen {
    std::unique_ptr<TBloqueoEnAlmacen> bloqueo;
    int titulares = 0;
};
std::map<std::string, TTenenciaAlmacen> tenenciasAlmacen;

bool TomarEnAlmacen(const std::string& almacen, EModo modo, const std::function<bool()>& abandonar) {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mutexTenencias);
            TTenenciaAlmacen& t = tenenciasAlmacen[almacen];
            if (t.titulares > 0) {
                ++t.titulares;
                return true;
            }
            if (!t.bloqueo) t.bloqueo = std::make_unique<TBloqueoEnAlmacen>(almacen);
            try {
                if (t.bloqueo->Intentar()) {
                    t.titulares = 1;
                    return true;
                }
            } catch (const std::runtime_error& e) {
                tenenciasAlmacen.erase(almacen);
                throw TErrorBloqueoEjecuciones(e.what());
            }
        }
        if (modo == EModo::Intentar) return false;
        if (abandonar ? abandonar() : (::usleep(100'000), false)) return false;
    }
}

void DejarEnAlmacen(const std::string& almacen) {
    std::lock_guard<std::mutex> g(mutexTenencias);
    auto it = tenenciasAlmacen.find(almacen);
    if (it == tenenciasAlmacen.end() || --it->second.titulares > 0) return;
    tenenciasAlmacen.erase(it); // its attachment goes, and the row with it
}

[[noreturn]] void Fallar(const std::filesystem::path& fichero, const std::string& que, int numeroError) {
    throw TErrorBloqueoEjecuciones("No se puede tomar el bloqueo de ejecuciones '" + fichero.string() +
                                   "' (" + que + "): " + CausaSistema(numeroError) +
                                   ". No se ha empezado nada; compruebe los permisos de ese fichero y de su "
                                   "carpeta para este usuario.");
}

// The lock file open for locking: made when missing (group-writable in the shared layout, else as
// the umask says), opened for writing when allowed and for reading otherwise.
int Abrir(const std::filesystem::path& fichero) {
    const std::filesystem::path dir = fichero.parent_path();
    const auto modo = static_cast<mode_t>(ModoNuevo(dir, false));
    for (int intento = 0; intento < 2; ++intento) {
        int fd = ::open(fichero.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, modo);
        if (fd >= 0) {
            ::fchmod(fd, modo); // exactly that, whatever the umask took away
            return fd;
        }
        if (errno == EEXIST) {
            fd = ::open(fichero.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
                fd = ::open(fichero.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 || errno != ENOENT) return fd; // gone meanwhile: make it again
        } else if (errno == ENOENT && intento == 0) {
            // The lock directory went away (a run directory cleared): make it again.
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
        } else {
            return -1;
        }
    }
    return -1;
}

// Takes the lock of `fichero` once in this process; true when held. `abandonar` is asked between
// attempts when waiting.
bool Tomar(const std::filesystem::path& fichero, EModo modo, const std::function<bool()>& abandonar) {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mutexTenencias);
            TTenencia& t = tenencias[fichero];
            if (t.titulares > 0) {
                ++t.titulares;
                return true;
            }
            if (t.fd < 0) t.fd = Abrir(fichero);
            if (t.fd < 0) {
                const int e = errno;
                tenencias.erase(fichero);
                Fallar(fichero, "no se puede abrir", e);
            }
            if (::flock(t.fd, LOCK_EX | LOCK_NB) == 0) {
                t.titulares = 1;
                return true;
            }
            const int e = errno;
            if (e == EINTR) continue;
            if (e != EWOULDBLOCK) {
                ::close(t.fd);
                tenencias.erase(fichero);
                Fallar(fichero, "el sistema no da el bloqueo", e);
            }
        }
        if (modo == EModo::Intentar) return false;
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
    std::filesystem::path dir;
    try {
        dir = DirectorioBloqueos(almacen);
    } catch (const TErrorMotor& e) {
        throw TErrorBloqueoEjecuciones(e.what());
    }
    if (dir.empty()) return {};
    // The store's real name: a store reached through a link is the same store.
    return dir / ("sincronizacion-" + RutaReal(almacen).filename().string() + ".lock");
}

TBloqueoEjecuciones::TBloqueoEjecuciones(const std::filesystem::path& almacen) : almacen_(almacen) {}

TBloqueoEjecuciones::~TBloqueoEjecuciones() {
    Soltar();
}

bool TBloqueoEjecuciones::Intentar() {
    if (EnServidor()) {
        if (!tomado_) tomado_ = TomarEnAlmacen(almacen_.string(), EModo::Intentar, {});
        return tomado_;
    }
    if (!tomado_ && fichero_.empty() && !almacen_.empty()) fichero_ = Fichero(almacen_);
    if (!tomado_) tomado_ = fichero_.empty() || Tomar(fichero_, EModo::Intentar, {});
    return tomado_;
}

bool TBloqueoEjecuciones::Esperar(const std::function<bool()>& abandonar) {
    if (EnServidor()) {
        if (!tomado_) tomado_ = TomarEnAlmacen(almacen_.string(), EModo::Esperar, abandonar);
        return tomado_;
    }
    if (!tomado_ && fichero_.empty() && !almacen_.empty()) fichero_ = Fichero(almacen_);
    if (!tomado_) tomado_ = fichero_.empty() || Tomar(fichero_, EModo::Esperar, abandonar);
    return tomado_;
}

bool TBloqueoEjecuciones::EnServidor() const {
    return !almacen_.empty() && EsAlmacenRemoto(almacen_.string());
}

void TBloqueoEjecuciones::Soltar() {
    if (tomado_ && EnServidor()) DejarEnAlmacen(almacen_.string());
    if (tomado_ && !fichero_.empty()) Dejar(fichero_);
    tomado_ = false;
}

} // namespace vts
