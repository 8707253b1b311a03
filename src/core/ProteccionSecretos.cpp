#include "ProteccionSecretos.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vts {
namespace {

constexpr const char* kPrefijo = "vts1:";

void IniciarSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool LeerTodo(int fd, unsigned char* destino, std::size_t n) {
    std::size_t leido = 0;
    while (leido < n) {
        ssize_t r = ::read(fd, destino + leido, n - leido);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        leido += static_cast<std::size_t>(r);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0; // exactly one key, nothing after it
}

} // namespace

std::filesystem::path TProteccionSecretos::RutaPorDefecto() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = "/tmp";
    }
    return base / "veltiemposync" / "secretos.key";
}

TProteccionSecretos::TProteccionSecretos(std::filesystem::path fichero) : fichero_(std::move(fichero)) {}

bool TProteccionSecretos::EstaProtegido(const std::string& guardado) {
    return guardado.rfind(kPrefijo, 0) == 0;
}

bool TProteccionSecretos::LeerClave(unsigned char* clave) const {
    Descriptor d{::open(fichero_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    return d.fd >= 0 && LeerTodo(d.fd, clave, crypto_secretbox_KEYBYTES);
}

std::string TProteccionSecretos::Proteger(const std::string& claro) const {
    IniciarSodium();
    unsigned char clave[crypto_secretbox_KEYBYTES];
    if (!LeerClave(clave)) {
        std::error_code ec;
        if (std::filesystem::exists(fichero_, ec))
            throw std::runtime_error("The key file " + fichero_.string() + " cannot be read: " + std::strerror(errno));
        std::filesystem::create_directories(fichero_.parent_path(), ec);
        ::chmod(fichero_.parent_path().c_str(), 0700);
        Descriptor d{::open(fichero_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
        if (d.fd < 0)
            throw std::runtime_error("The key file " + fichero_.string() + " cannot be created: " + std::strerror(errno));
        crypto_secretbox_keygen(clave);
        if (::write(d.fd, clave, sizeof clave) != static_cast<ssize_t>(sizeof clave) || ::fsync(d.fd) != 0) {
            sodium_memzero(clave, sizeof clave);
            ::unlink(fichero_.c_str());
            throw std::runtime_error("The key file " + fichero_.string() + " cannot be written");
        }
    }
    std::vector<unsigned char> caja(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + claro.size());
    randombytes_buf(caja.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(caja.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(claro.data()),
                          claro.size(), caja.data(), clave);
    sodium_memzero(clave, sizeof clave);
    std::string b64(sodium_base64_encoded_len(caja.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), caja.data(), caja.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::strlen(b64.c_str()));
    return kPrefijo + b64;
}

std::string TProteccionSecretos::Abrir(const std::string& guardado) const {
    if (!EstaProtegido(guardado)) return guardado;
    IniciarSodium();
    const std::string b64 = guardado.substr(std::strlen(kPrefijo));
    std::vector<unsigned char> caja(b64.size());
    std::size_t n = 0;
    if (sodium_base642bin(caja.data(), caja.size(), b64.data(), b64.size(), nullptr, &n, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        n < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return {};
    unsigned char clave[crypto_secretbox_KEYBYTES];
    if (!LeerClave(clave)) return {};
    std::string claro(n - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int r = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(claro.data()), caja.data() + crypto_secretbox_NONCEBYTES,
                                       n - crypto_secretbox_NONCEBYTES, caja.data(), clave);
    sodium_memzero(clave, sizeof clave);
    return r == 0 ? claro : std::string();
}

} // namespace vts
