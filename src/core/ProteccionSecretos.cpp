/*
 * Encrypts credentials with libsodium secretbox under a key file and opens them. Every key read
 * checks that a path is set, that the folder and then the opened file belong to this user or root
 * and are not writable by group or others, and that the file holds exactly one key. Proteger reads
 * the key or, when the file is missing, generates one and publishes it by linking a fully written
 * temporary file, reading the other program's key if that one came first. Abrir tries the
 * installation's key, then each earlier key, and may copy an earlier key into the installation's
 * place.
 */
#include "ProteccionSecretos.h"

#include "AjustesImplementador.h"
#include "Diagnostico.h"

#include <QSettings>
#include <QString>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vts {
namespace {

// EstaProtegido tests for this prefix; AbrirCaja skips its length before decoding.
constexpr const char* kPrefijo = "vts1:";

void IniciarSodium() {
    // sodium_init answers 0 the first time and 1 when already done, so calling it before each use
    // is harmless.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

struct TDescriptorFichero {
    int fd;
    ~TDescriptorFichero() {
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
        throw TErrorFicheroClave("La carpeta del fichero de claves " + carpeta.string() +
                                 " pertenece a otro usuario (uid " + std::to_string(st.st_uid) +
                                 "); debe ser del usuario que ejecuta el programa.");
    // Group or other write on the folder would let another user rename or replace the key: 0775 is
    // refused, 0750 passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        throw TErrorFicheroClave("La carpeta del fichero de claves " + carpeta.string() +
                                 " puede ser modificada por otros usuarios (permisos " + Octal(st.st_mode) +
                                 "); quite el permiso de escritura al grupo y a los demás (chmod go-w).");
}

// The key is its owner's (the user running the program, or root for an installation's key) and at
// most readable by the owner's group: the installation's group shares it, nobody else.
void ComprobarFichero(int fd, const std::filesystem::path& fichero) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() + " no es un fichero normal.");
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() +
                                 " pertenece a otro usuario (uid " + std::to_string(st.st_uid) +
                                 "); debe ser del usuario que ejecuta el programa o de root.");
    // Group write or execute and every bit for others are refused, while owner bits are not
    // checked: 0600, 0640 and 0440 pass, 0644 fails.
    if (st.st_mode & (S_IWGRP | S_IXGRP | S_IRWXO))
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() +
                                 " tiene permisos para otros usuarios (" + Octal(st.st_mode) +
                                 "); deben ser 0600, o 0640 para el grupo de la instalación (chmod 600).");
}

void ExigirRuta(const std::filesystem::path& fichero) {
    if (fichero.empty())
        throw TErrorFicheroClave(
            std::string("No hay lugar para el fichero de claves: indíquelo con la variable ") +
            kVariableFicheroClave + " o con Seguridad/FicheroClave en VelTiempoSync.ini.");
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

std::string NombreUsuario(uid_t uid) {
    if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
    return std::to_string(uid);
}

std::string NombreGrupo(gid_t gid) {
    if (const group* g = ::getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

// A key this user may not read: the installation's key is shared through its group.
[[noreturn]] void SinPermisoDeLectura(const std::filesystem::path& fichero) {
    struct stat st {};
    // The group comes from the key file, else from its folder; when neither can be stat-ed, group
    // id 0 is named.
    if (::stat(fichero.c_str(), &st) != 0 && ::stat(fichero.parent_path().c_str(), &st) != 0) st.st_gid = 0;
    const std::string usuario = NombreUsuario(::geteuid());
    const std::string grupo = NombreGrupo(st.st_gid);
    throw TErrorFicheroClave("El usuario " + usuario +
                             " no puede leer el fichero de claves de la instalación " + fichero.string() +
                             ": debe ser miembro del grupo " + grupo + " (el administrador: sudo adduser " +
                             usuario + " " + grupo +
                             "; después, vuelva a iniciar la sesión). Sin él no se pueden abrir ni guardar "
                             "los códigos de la empresa; no los introduzca de nuevo.");
}

// False when the file does not exist; throws when it exists but cannot be trusted or read.
bool LeerClave(const std::filesystem::path& fichero, unsigned char* clave) {
    ExigirRuta(fichero);
    ComprobarCarpeta(fichero.parent_path());
    // O_NOFOLLOW fails the open when the key path is a symbolic link, and that failure is reported
    // by the generic error below.
    TDescriptorFichero d{::open(fichero.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (d.fd < 0) {
        // Only a missing file answers false: callers take it as no key yet and may create one.
        if (errno == ENOENT) return false;
        if (errno == EACCES) SinPermisoDeLectura(fichero);
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() +
                                 " no se puede leer: " + std::strerror(errno) + ".");
    }
    ComprobarFichero(d.fd, fichero);
    if (!LeerTodo(d.fd, clave, crypto_secretbox_KEYBYTES))
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() +
                                 " está dañado (no contiene una clave).");
    return true;
}

// Writes `clave` as the key file `fichero`, which must not exist yet. False when another program
// made it meanwhile (then that one is read). In a folder of another group that the group may read
// but not write (the installation's /etc/veltiemposync, root:veltiemposync 0750) the key is made
// readable by that group, so the service and the office share it.
bool CrearClave(const std::filesystem::path& fichero, const unsigned char* clave) {
    const std::filesystem::path carpeta = fichero.parent_path();
    std::error_code ec;
    // Parents are made with default permissions and the key's own folder with 0700 at most;
    // failures are ignored here, as mkostemp below then fails and reports them.
    if (!std::filesystem::exists(carpeta, ec)) {
        std::filesystem::create_directories(carpeta.parent_path(), ec);
        ::mkdir(carpeta.c_str(), 0700);
    }
    ComprobarCarpeta(carpeta);
    // Written whole under a temporary name, then linked to its own: another program never reads a
    // key that is still being written.
    std::string temporal = (carpeta / ".secretos.key.XXXXXX").string();
    // mkostemp fills in the six X with a unique suffix and creates the file 0600, so the key is
    // private while it is written.
    TDescriptorFichero d{::mkostemp(temporal.data(), O_CLOEXEC)};
    if (d.fd < 0)
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() +
                                 " no se puede crear: " + std::strerror(errno) + ".");
    struct stat st {};
    // Example: in a folder root:veltiemposync 0750, for a user whose effective group is another,
    // the group may read but not write, so the temporary file takes that group and 0640; if fchown
    // fails it stays 0600.
    if (::stat(carpeta.c_str(), &st) == 0 && st.st_gid != ::getegid() && (st.st_mode & S_IRGRP) &&
        !(st.st_mode & S_IWGRP) && ::fchown(d.fd, static_cast<uid_t>(-1), st.st_gid) == 0)
        ::fchmod(d.fd, 0640);
    // All the key's bytes go out in one write, and fsync puts them on disk before the name
    // appears.
    const bool escrita =
        ::write(d.fd, clave, crypto_secretbox_KEYBYTES) == static_cast<ssize_t>(crypto_secretbox_KEYBYTES) &&
        ::fsync(d.fd) == 0;
    // link, unlike rename, fails with EEXIST rather than replace a file already at the name, so a
    // key published first is kept.
    const int enlace = escrita ? ::link(temporal.c_str(), fichero.c_str()) : -1;
    const int error = errno;
    ::unlink(temporal.c_str());
    if (!escrita)
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() + " no se puede escribir.");
    if (enlace != 0) {
        // Another program created the key in between; Proteger then reads that one.
        if (error == EEXIST) return false;
        throw TErrorFicheroClave("El fichero de claves " + fichero.string() +
                                 " no se puede crear: " + std::strerror(error) + ".");
    }
    return true;
}

// The clear text of a protected value's box under `clave`, if it opens.
std::optional<std::string> AbrirCaja(const std::string& guardado, const unsigned char* clave) {
    const std::string b64 = guardado.substr(std::strlen(kPrefijo));
    std::vector<unsigned char> caja(b64.size());
    std::size_t n = 0;
    // Text that is not standard base64, or a box shorter than the 24-byte nonce plus the 16-byte
    // MAC, gives no value.
    if (sodium_base642bin(caja.data(), caja.size(), b64.data(), b64.size(), nullptr, &n, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        n < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    // Example: a 45-byte box leaves 45 - 24 - 16 = 5 bytes of clear text.
    std::string claro(n - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The box is the nonce, then MAC and cipher text; opening fails for another key or any changed
    // byte.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(claro.data()),
                                   caja.data() + crypto_secretbox_NONCEBYTES, n - crypto_secretbox_NONCEBYTES,
                                   caja.data(), clave) != 0)
        return std::nullopt;
    return claro;
}

// A key in memory, wiped when it goes.
struct TClave {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    // Runs on exceptions too, so a key read into this buffer is wiped on every exit.
    ~TClave() { sodium_memzero(bytes, sizeof bytes); }
};

} // namespace

std::filesystem::path TProteccionSecretos::RutaPorDefecto(const std::filesystem::path& ini) {
    if (const char* dada = std::getenv(kVariableFicheroClave); dada && *dada) return dada;
    std::error_code ec;
    if (!ini.empty() && std::filesystem::exists(ini, ec)) {
        QSettings ajustes(QString::fromStdString(ini.string()), QSettings::IniFormat);
        const std::string dada = ajustes.value("Seguridad/FicheroClave").toString().toStdString();
        if (!dada.empty()) return dada;
    }
    if (ini.empty()) return {};
    return ini.parent_path() / "secretos.key";
}

std::filesystem::path TProteccionSecretos::RutaPorDefecto() {
    return RutaPorDefecto(TAjustesImplementador::RutaPorDefecto());
}

std::filesystem::path TProteccionSecretos::RutaAnteriorDelUsuario() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return base / "veltiemposync" / "secretos.key";
}

TProteccionSecretos::TProteccionSecretos()
    : TProteccionSecretos(RutaPorDefecto(), {RutaAnteriorDelUsuario()}) {}

TProteccionSecretos::TProteccionSecretos(std::filesystem::path fichero,
                                         std::vector<std::filesystem::path> anteriores)
    : fichero_(std::move(fichero)) {
    // Empty paths and the installation's own path are dropped, so Abrir never reads the same key
    // twice; paths compare as text.
    for (auto& a : anteriores)
        if (!a.empty() && a != fichero_) anteriores_.push_back(std::move(a));
}

bool TProteccionSecretos::EstaProtegido(const std::string& guardado) {
    return guardado.rfind(kPrefijo, 0) == 0;
}

std::string TProteccionSecretos::Proteger(const std::string& claro) const {
    IniciarSodium();
    TClave clave;
    // With no key file a random key is made and published; if another program published one
    // meanwhile, that key is read over the fresh one.
    if (!LeerClave(fichero_, clave.bytes)) {
        crypto_secretbox_keygen(clave.bytes);
        if (!CrearClave(fichero_, clave.bytes) && !LeerClave(fichero_, clave.bytes))
            throw TErrorFicheroClave("El fichero de claves " + fichero_.string() + " no se puede leer.");
    }
    std::vector<unsigned char> caja(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + claro.size());
    // A fresh random nonce each call: the same text protected twice gives two different values.
    randombytes_buf(caja.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(caja.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(claro.data()), claro.size(), caja.data(),
                          clave.bytes);
    // The length counts a terminator: a 45-byte box (5 bytes of text) gives 60 characters plus
    // one, and the resize below drops the zero.
    std::string b64(sodium_base64_encoded_len(caja.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), caja.data(), caja.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::strlen(b64.c_str()));
    return kPrefijo + b64;
}

std::string TProteccionSecretos::Abrir(const std::string& guardado, bool* deOtraClave) const {
    if (deOtraClave) *deOtraClave = false;
    // A value without the prefix is stored in clear and comes back untouched, without reading any
    // key.
    if (!EstaProtegido(guardado)) return guardado;
    IniciarSodium();
    const std::string queHacer = " Introduzca de nuevo los códigos de la empresa en la configuración.";
    TClave clave;
    std::string fallo;  // why the installation's key does not open it
    bool falta = false; // the installation has no key yet
    bool sinPermiso = false;
    try {
        falta = !LeerClave(fichero_, clave.bytes);
        if (falta)
            fallo = "Falta el fichero de claves " + fichero_.string() +
                    ": el valor protegido guardado no se puede abrir.";
        else if (auto claro = AbrirCaja(guardado, clave.bytes))
            return *claro;
        else
            fallo = "El valor protegido guardado no se abre con el fichero de claves " + fichero_.string() +
                    " (es de otra clave o está dañado).";
    } catch (const TErrorFicheroClave& e) {
        fallo = e.what();
        // Lack of group membership is recognised by the text SinPermisoDeLectura writes; its
        // message already says what to do, and storing the value again would need that same key.
        sinPermiso = fallo.find("debe ser miembro del grupo") != std::string::npos;
    }
    // A value stored by an earlier version, under the user's own key.
    for (const auto& anterior : anteriores_) {
        TClave vieja;
        try {
            // A missing earlier key is skipped silently, one failing its checks with a warning.
            if (!LeerClave(anterior, vieja.bytes)) continue;
        } catch (const TErrorFicheroClave& e) {
            diag::Aviso("clave", std::string("earlier key file not used: ") + e.what());
            continue;
        }
        auto claro = AbrirCaja(guardado, vieja.bytes);
        if (!claro) continue;
        bool copiada = false;
        // An earlier key is copied only when the installation has no key file, never over an
        // existing or unreadable one.
        if (falta) {
            try {
                copiada = CrearClave(fichero_, vieja.bytes);
                if (copiada)
                    diag::Info("clave", "the key file " + anterior.string() + " is now the installation's, " +
                                            fichero_.string());
            } catch (const TErrorFicheroClave& e) {
                diag::Aviso("clave",
                            std::string("the earlier key could not become the installation's: ") + e.what());
            }
        }
        // Example: the installation's key exists but is another key, so nothing is copied and the
        // flag is set for the caller to store the value again; after a copy, or without group
        // membership, it stays false.
        if (deOtraClave) *deOtraClave = !copiada && !sinPermiso;
        return *claro;
    }
    // No key opened the value: the installation key's failure is thrown, with advice to enter the
    // codes again unless group membership is missing.
    throw TErrorFicheroClave(sinPermiso ? fallo : fallo + queHacer);
}

} // namespace vts
