#include "ProteccionSecretos.h"

#include "AjustesImplementador.h"

#include <QSettings>
#include <QString>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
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

std::string Octal(mode_t modo) {
    char texto[8];
    std::snprintf(texto, sizeof texto, "%04o", static_cast<unsigned>(modo & 07777));
    return texto;
}

// Only the user running the program may be able to replace the key or the folder that holds it;
// a folder may also belong to the administrator (root).
void ComprobarCarpeta(const std::filesystem::path& carpeta) {
    struct stat st {};
    if (::stat(carpeta.c_str(), &st) != 0) return; // reported by the open that follows
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        throw ErrorFicheroClave("La carpeta del fichero de claves " + carpeta.string() +
                                " pertenece a otro usuario (uid " + std::to_string(st.st_uid) +
                                "); debe ser del usuario que ejecuta el programa.");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        throw ErrorFicheroClave("La carpeta del fichero de claves " + carpeta.string() +
                                " puede ser modificada por otros usuarios (permisos " + Octal(st.st_mode) +
                                "); quite el permiso de escritura al grupo y a los demás (chmod go-w).");
}

void ComprobarFichero(int fd, const std::filesystem::path& fichero) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ErrorFicheroClave("El fichero de claves " + fichero.string() + " no es un fichero normal.");
    if (st.st_uid != ::geteuid())
        throw ErrorFicheroClave("El fichero de claves " + fichero.string() +
                                " pertenece a otro usuario (uid " + std::to_string(st.st_uid) +
                                "); debe ser del usuario que ejecuta el programa.");
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw ErrorFicheroClave("El fichero de claves " + fichero.string() +
                                " tiene permisos para otros usuarios (" + Octal(st.st_mode) +
                                "); deben ser 0600 (chmod 600).");
}

void ExigirRuta(const std::filesystem::path& fichero) {
    if (fichero.empty())
        throw ErrorFicheroClave(
            std::string("No hay lugar para el fichero de claves: indíquelo con la variable ") +
            kVariableFicheroClave +
            ", con Seguridad/FicheroClave en VelTiempoSync.ini, o con "
            "XDG_CONFIG_HOME o HOME.");
}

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

std::filesystem::path TProteccionSecretos::RutaPorDefecto(const std::filesystem::path& ini) {
    if (const char* dada = std::getenv(kVariableFicheroClave); dada && *dada) return dada;
    std::error_code ec;
    if (!ini.empty() && std::filesystem::exists(ini, ec)) {
        QSettings ajustes(QString::fromStdString(ini.string()), QSettings::IniFormat);
        const std::string dada = ajustes.value("Seguridad/FicheroClave").toString().toStdString();
        if (!dada.empty()) return dada;
    }
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        return {}; // a shared folder such as /tmp would let another user plant the key beforehand
    }
    return base / "veltiemposync" / "secretos.key";
}

std::filesystem::path TProteccionSecretos::RutaPorDefecto() {
    return RutaPorDefecto(TAjustesImplementador::RutaPorDefecto());
}

TProteccionSecretos::TProteccionSecretos(std::filesystem::path fichero) : fichero_(std::move(fichero)) {}

bool TProteccionSecretos::EstaProtegido(const std::string& guardado) {
    return guardado.rfind(kPrefijo, 0) == 0;
}

bool TProteccionSecretos::LeerClave(unsigned char* clave) const {
    ExigirRuta(fichero_);
    ComprobarCarpeta(fichero_.parent_path());
    Descriptor d{::open(fichero_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (d.fd < 0) {
        if (errno == ENOENT) return false;
        throw ErrorFicheroClave("El fichero de claves " + fichero_.string() +
                                " no se puede leer: " + std::strerror(errno) + ".");
    }
    ComprobarFichero(d.fd, fichero_);
    if (!LeerTodo(d.fd, clave, crypto_secretbox_KEYBYTES))
        throw ErrorFicheroClave("El fichero de claves " + fichero_.string() +
                                " está dañado (no contiene una clave).");
    return true;
}

std::string TProteccionSecretos::Proteger(const std::string& claro) const {
    IniciarSodium();
    unsigned char clave[crypto_secretbox_KEYBYTES];
    if (!LeerClave(clave)) {
        const std::filesystem::path carpeta = fichero_.parent_path();
        std::error_code ec;
        if (!std::filesystem::exists(carpeta, ec)) {
            std::filesystem::create_directories(carpeta.parent_path(), ec);
            ::mkdir(carpeta.c_str(), 0700);
        }
        ComprobarCarpeta(carpeta);
        Descriptor d{::open(fichero_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
        if (d.fd < 0)
            throw ErrorFicheroClave("El fichero de claves " + fichero_.string() +
                                    " no se puede crear: " + std::strerror(errno) + ".");
        crypto_secretbox_keygen(clave);
        if (::write(d.fd, clave, sizeof clave) != static_cast<ssize_t>(sizeof clave) || ::fsync(d.fd) != 0) {
            sodium_memzero(clave, sizeof clave);
            ::unlink(fichero_.c_str());
            throw ErrorFicheroClave("El fichero de claves " + fichero_.string() + " no se puede escribir.");
        }
    }
    std::vector<unsigned char> caja(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + claro.size());
    randombytes_buf(caja.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(caja.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(claro.data()), claro.size(), caja.data(),
                          clave);
    sodium_memzero(clave, sizeof clave);
    std::string b64(sodium_base64_encoded_len(caja.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), caja.data(), caja.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::strlen(b64.c_str()));
    return kPrefijo + b64;
}

std::string TProteccionSecretos::Abrir(const std::string& guardado) const {
    if (!EstaProtegido(guardado)) return guardado;
    IniciarSodium();
    const std::string queHacer = " Introduzca de nuevo los códigos de la empresa en la configuración.";
    const std::string b64 = guardado.substr(std::strlen(kPrefijo));
    std::vector<unsigned char> caja(b64.size());
    std::size_t n = 0;
    unsigned char clave[crypto_secretbox_KEYBYTES];
    try {
        if (!LeerClave(clave))
            throw ErrorFicheroClave("Falta el fichero de claves " + fichero_.string() +
                                    ": el valor protegido guardado no se puede abrir.");
    } catch (const ErrorFicheroClave& e) {
        throw ErrorFicheroClave(e.what() + queHacer);
    }
    int r = -1;
    if (sodium_base642bin(caja.data(), caja.size(), b64.data(), b64.size(), nullptr, &n, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) == 0 &&
        n >= crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        std::string claro(n - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
        r = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(claro.data()),
                                       caja.data() + crypto_secretbox_NONCEBYTES,
                                       n - crypto_secretbox_NONCEBYTES, caja.data(), clave);
        sodium_memzero(clave, sizeof clave);
        if (r == 0) return claro;
    }
    sodium_memzero(clave, sizeof clave);
    throw ErrorFicheroClave("El valor protegido guardado no se abre con el fichero de claves " +
                            fichero_.string() + " (es de otra clave o está dañado)." + queHacer);
}

} // namespace vts
