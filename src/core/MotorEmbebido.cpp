/*
 * Chooses the embedded engine's lock directory for each store file, enforces that choice, and
 * prepares the environment for the engine and its command-line tools. Under one process-wide
 * mutex, PrepararMotor captures the inherited FIREBIRD_LOCK once and gathers the sources that name
 * a directory. It prefers the store's record and checks every source against the choice. It then
 * records an existing store that has no record, creates the directory and exports it.
 * DirectorioBloqueos, OrdenShellSql and EntornoParaShell later read the same record or process
 * state, so the tools run with matching settings.
 */
#include "MotorEmbebido.h"

#include "AjustesImplementador.h"
#include "AlmacenServidor.h"
#include "RutaAplicacion.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vts {
namespace {

constexpr const char* kDirectorioPorDefecto = "firebird-lock";

// An absolute path with links of its existing part resolved and no trailing separator, so that
// two names of one directory compare equal.
std::filesystem::path Normalizar(const std::filesystem::path& p) {
    // weakly_canonical resolves links only in the existing part. On error the lexical form is used
    // instead, and a trailing separator is dropped so /a/b/ and /a/b compare equal, while / stays
    // as it is.
    std::error_code ec;
    std::filesystem::path r = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    if (ec) r = std::filesystem::absolute(p).lexically_normal();
    if (!r.has_filename() && r.has_parent_path() && r != r.root_path()) r = r.parent_path();
    return r;
}

// What this process has given the engine. The engine reads FIREBIRD_LOCK at its first
// connection, so the first store opened fixes it for the process.
struct TEstadoProceso {
    std::mutex mutex;
    // Set on the first PrepararMotor, before this process writes FIREBIRD_LOCK itself, so entorno
    // holds the inherited value and not the one written at the end of PrepararMotor.
    bool capturado = false;
    std::optional<std::filesystem::path> entorno; // FIREBIRD_LOCK as the process found it
    std::optional<std::filesystem::path> enVigor; // given to the engine for a store that exists
};
TEstadoProceso& Estado() {
    // A function-local static, built once on first use even with several threads.
    static TEstadoProceso e;
    return e;
}

std::string TextoErrno(int numero) {
    return CausaSistema(numero);
}

// Reads a small file whole; errno is kept on failure.
bool LeerFichero(const std::filesystem::path& fichero, std::string& texto) {
    const int fd = ::open(fichero.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // An interrupted read is retried; any other error closes the file with errno restored for
        // the caller's message.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        texto.append(buf, static_cast<std::size_t>(n));
        // Reading stops once the text passes 65536 bytes, still reported as success.
        if (texto.size() > 65536) break;
    }
    ::close(fd);
    return true;
}

std::string Recortar(std::string s) {
    // Keeps the first line and drops trailing spaces and tabs: "firebird-lock \t\r\n" gives
    // "firebird-lock". Leading blanks stay.
    const auto fin = s.find_first_of("\r\n");
    if (fin != std::string::npos) s.erase(fin);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

bool EsSetgid(const std::filesystem::path& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) != 0;
}

mode_t UmaskActual() {
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Writes the record of `almacen` naming `dir`, unless another process wrote one first. Returns
// the directory now recorded, or nullopt when the store's file system is read-only (nothing can
// write the store there either).
std::optional<std::filesystem::path> Registrar(const std::filesystem::path& almacen,
                                               const std::filesystem::path& dir) {
    const std::filesystem::path real = Normalizar(almacen);
    // The default beside the normalized real path is written as its bare name; any other directory
    // is written in full.
    const std::filesystem::path fichero = FicheroRegistroBloqueos(almacen);
    // Beside the store, relative: a folder copied or moved whole keeps a valid record.
    const std::string contenido =
        (dir == real.parent_path() / kDirectorioPorDefecto ? std::string(kDirectorioPorDefecto)
                                                           : dir.string()) +
        "\n";
    // The pid in the name keeps processes from sharing a temporary file. A leftover with the same
    // name is removed first so that O_EXCL can succeed.
    const std::filesystem::path temporal = fichero.string() + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temporal.c_str());
    const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EROFS) return std::nullopt;
        throw TErrorMotor(
            "No se puede anotar el directorio de bloqueos del motor de la base de datos '" +
            almacen.string() + "' en '" + fichero.string() + "': " + TextoErrno(errno) +
            ". Ábrala primero con un usuario que pueda escribir en su carpeta (el del servicio).");
    }
    // In a set-group-ID folder the record is made group-writable (0664) whatever the umask.
    if (EsSetgid(real.parent_path())) ::fchmod(fd, 0664);
    bool escrito = ::write(fd, contenido.data(), contenido.size()) == static_cast<ssize_t>(contenido.size());
    // fsync runs even after a short write, and its result is combined, so the record is on disk
    // before the link makes it visible.
    escrito = ::fsync(fd) == 0 && escrito;
    const int errorEscritura = errno;
    ::close(fd);
    if (!escrito) {
        ::unlink(temporal.c_str());
        throw TErrorMotor("No se puede anotar el directorio de bloqueos del motor de la base de datos '" +
                          almacen.string() + "' en '" + fichero.string() +
                          "': " + TextoErrno(errorEscritura) + ".");
    }
    // A link is made whole or not at all, and never replaces a record another process wrote.
    int r = ::link(temporal.c_str(), fichero.c_str());
    // On file systems without hard links this falls back to rename, but only when no record exists
    // yet. An existing record is reported as EEXIST, so it is read back as if another process had
    // won.
    if (r != 0 && (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK)) {
        std::error_code ec;
        r = std::filesystem::exists(fichero, ec) ? (errno = EEXIST, -1)
                                                 : ::rename(temporal.c_str(), fichero.c_str());
    }
    const int errorEnlace = errno;
    ::unlink(temporal.c_str());
    if (r == 0) return dir;
    // Another process recorded first, so its directory, read back, is returned instead of dir.
    if (errorEnlace == EEXIST) return BloqueosRegistrados(almacen);
    throw TErrorMotor("No se puede anotar el directorio de bloqueos del motor de la base de datos '" +
                      almacen.string() + "' en '" + fichero.string() + "': " + TextoErrno(errorEnlace) + ".");
}

void CrearDirectorio(const std::filesystem::path& dir, const std::filesystem::path& almacen) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return;
    const std::filesystem::path padre = dir.parent_path();
    // EEXIST counts as success, so a directory made by another process at the same moment is
    // accepted. In a set-group-ID parent the mode then becomes 02770.
    if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
        if (EsSetgid(padre)) ::chmod(dir.c_str(), ModoNuevo(padre, true));
        return;
    }
    // A missing parent is made with all intermediate folders, which get default modes rather than
    // ModoNuevo.
    if (errno == ENOENT && std::filesystem::create_directories(dir, ec) && !ec) return;
    throw TErrorMotor("No se puede crear el directorio de bloqueos del motor '" + dir.string() +
                      "' de la base de datos '" + almacen.string() + "': " + TextoErrno(errno) + ".");
}

std::string Comillas(const std::string& s) {
    std::string r = "'";
    // POSIX single quoting: each quote closes the string, adds an escaped quote and reopens it, so
    // a'b becomes 'a'\''b'.
    for (char c : s)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

} // namespace

bool EsAlmacenRemoto(const std::string& ruta) {
    // The engine's URL form: "inet://host:port//path", "inet4://", "inet6://", "wnet://", "xnet://".
    if (const auto esquema = ruta.find("://"); esquema != std::string::npos && esquema > 0) {
        // Any non-empty alphanumeric name before :// counts as the engine's URL scheme.
        const std::string nombre = ruta.substr(0, esquema);
        if (std::all_of(nombre.begin(), nombre.end(), [](unsigned char c) { return std::isalnum(c); }))
            return true;
    }
    // "host:path", "host/port:path", "[v6]:path", "[v6]/port:path". A local path may hold a colon
    // further on ("/srv/a:b.fdb", "./a:b.fdb"); a server name comes before any other separator
    // and holds no more than one (before its port or service name).
    const auto dosPuntos = ruta.find(':');
    // With no colon, or a colon first or last, the path is a file.
    if (dosPuntos == std::string::npos || dosPuntos == 0 || dosPuntos + 1 == ruta.size()) return false;
    std::string anfitrion = ruta.substr(0, dosPuntos);
    if (anfitrion.front() == '[') { // an IPv6 address holds colons of its own
        const auto cierre = ruta.find(']');
        if (cierre == std::string::npos) return false;
        const auto tras = ruta.find(':', cierre);
        if (tras == std::string::npos || tras + 1 == ruta.size()) return false;
        // For [::1]:/db this is empty and the store is remote. For [::1]/3050:/db it is /3050,
        // which gets a dummy host so the checks below test only the port.
        anfitrion = ruta.substr(cierre + 1, tras - cierre - 1); // "" or "/port"
        if (anfitrion.empty()) return true;
        if (anfitrion.front() != '/') return false;
        anfitrion = "h" + anfitrion;
    }
    const auto barra = anfitrion.find('/');
    const std::string nombre = anfitrion.substr(0, barra);
    // Without a port, the placeholder x passes the port check. For srv/3050:/db the name is srv
    // and the port 3050. For ./a:b.fdb the name is ".", and for /srv/a:b.fdb it is empty, so both
    // stay files.
    const std::string puerto = barra == std::string::npos ? std::string("x") : anfitrion.substr(barra + 1);
    auto valido = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-' || c == '_';
        });
    };
    return valido(nombre) && nombre != "." && nombre != ".." && valido(puerto);
}

std::filesystem::path RaizMotorInstalacion() {
    const auto exe = DirectorioEjecutable();
    std::error_code ec;
    // The portable folder is tried before the package layout; the first holding a regular
    // firebird.conf wins, returned with its links resolved.
    for (const auto& candidata : {exe / "firebird", exe / ".." / "lib" / "veltiemposync" / "firebird"})
        if (std::filesystem::is_regular_file(candidata / "firebird.conf", ec))
            return std::filesystem::weakly_canonical(candidata, ec);
    return {};
}

TEntornoMotor EntornoMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen) {
    TEntornoMotor e;
    // A configured root or lock directory is taken as written; only the defaults are derived.
    e.raiz = ajustes.raizMotor.empty() ? RaizMotorInstalacion() : std::filesystem::path(ajustes.raizMotor);
    if (!ajustes.directorioBloqueos.empty()) {
        e.bloqueos = ajustes.directorioBloqueos;
    } else if (!almacen.empty() && !EsAlmacenRemoto(almacen.string())) {
        e.bloqueos = std::filesystem::absolute(almacen).parent_path() / kDirectorioPorDefecto;
    }
    return e;
}

std::filesystem::path RutaReal(const std::filesystem::path& almacen) {
    return Normalizar(almacen);
}

std::filesystem::path FicheroRegistroBloqueos(const std::filesystem::path& almacen) {
    const std::filesystem::path real = Normalizar(almacen);
    // Built from the real path, so a store reached through a link shares its record: /srv/db/a.fdb
    // gives /srv/db/a.fdb.bloqueos.
    return real.parent_path() / (real.filename().string() + ".bloqueos");
}

std::optional<std::filesystem::path> BloqueosRegistrados(const std::filesystem::path& almacen) {
    const std::filesystem::path fichero = FicheroRegistroBloqueos(almacen);
    std::string texto;
    if (!LeerFichero(fichero, texto)) {
        // A missing record is the normal case for a store nobody has recorded; any other read
        // failure stops the open.
        if (errno == ENOENT) return std::nullopt;
        throw TErrorMotor("No se puede leer el directorio de bloqueos del motor de la base de datos '" +
                          almacen.string() + "', anotado en '" + fichero.string() +
                          "': " + TextoErrno(errno) + ".");
    }
    texto = Recortar(texto);
    if (texto.empty())
        throw TErrorMotor(
            "La anotación del directorio de bloqueos del motor de la base de datos '" + almacen.string() +
            "' ('" + fichero.string() +
            "') está vacía. Con todos los programas que usan la base de datos cerrados, bórrela: "
            "el siguiente programa que la abra la anotará de nuevo.");
    std::filesystem::path dir(texto);
    // A relative record resolves against the record's own folder: firebird-lock gives
    // /srv/db/firebird-lock.
    if (dir.is_relative()) dir = fichero.parent_path() / dir;
    return Normalizar(dir);
}

namespace {

// Something that names a lock directory for a store, and how the operator knows it.
struct TFuenteBloqueos {
    std::filesystem::path dir;
    std::string nombre;
};

// Whatever names a lock directory for this store: each must name the same one.
std::vector<TFuenteBloqueos> FuentesBloqueos(const TEstadoProceso& estado,
                                             const TAjustesImplementador& ajustes) {
    std::vector<TFuenteBloqueos> fuentes;
    // Order matters: without a record, PrepararMotor takes the first entry, so the directory in
    // force beats the environment, which beats the setting.
    if (estado.enVigor)
        fuentes.push_back({*estado.enVigor,
                           "este programa, que ya la usa con otra base de datos (el motor la lee "
                           "una sola vez por proceso),"});
    if (estado.entorno) fuentes.push_back({*estado.entorno, "la variable de entorno FIREBIRD_LOCK"});
    if (!ajustes.directorioBloqueos.empty())
        fuentes.push_back(
            {Normalizar(ajustes.directorioBloqueos),
             "el ajuste Motor/DirectorioBloqueos de " + TAjustesImplementador::RutaPorDefecto().string()});
    return fuentes;
}

// Throws TErrorMotor naming the first source that names another directory than `elegido`.
void ComprobarFuentesBloqueos(const std::vector<TFuenteBloqueos>& fuentes,
                              const std::filesystem::path& almacen, const std::filesystem::path& elegido,
                              bool registrado, const TEstadoProceso& estado) {
    for (const TFuenteBloqueos& f : fuentes) {
        if (f.dir == elegido) continue;
        const std::string anotacion = FicheroRegistroBloqueos(almacen).string();
        std::string texto = "La base de datos '" + almacen.string() +
                            "' usa el directorio de bloqueos del motor '" + elegido.string() + "'";
        if (registrado) texto += " (anotado en '" + anotacion + "')";
        texto +=
            ", pero " + f.nombre + " nombra '" + f.dir.string() +
            "'. Dos directorios de bloqueos sobre una misma base de datos la dañan, así que no se abre. ";
        // A clash with the directory already in force cannot be resolved within this process,
        // hence the advice to use another one.
        if (estado.enVigor && f.dir == *estado.enVigor)
            texto += "Ábrala con otro proceso.";
        else
            texto += "Quite ese valor o haga que nombre '" + elegido.string() + "'.";
        if (registrado)
            texto += " Para cambiar el directorio de esta base de datos, cierre todos los programas que "
                     "la usan "
                     "y borre '" +
                     anotacion + "'.";
        throw TErrorMotor(texto);
    }
}

} // namespace

void PrepararMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen) {
    TEstadoProceso& estado = Estado();
    const std::lock_guard<std::mutex> g(estado.mutex);
    if (!estado.capturado) {
        if (const char* v = std::getenv("FIREBIRD_LOCK"); v && *v) estado.entorno = Normalizar(v);
        estado.capturado = true;
    }
    const TEntornoMotor e = EntornoMotor(ajustes, almacen);
    // Overwrite flag 0: a FIREBIRD already in the environment wins over the settings.
    if (!e.raiz.empty()) setenv("FIREBIRD", e.raiz.c_str(), 0);
    if (!almacen.empty() && EsAlmacenRemoto(almacen.string()))
        RecordarCredencialesServidor(almacen.string(), ajustes.usuarioBD, ajustes.claveBD);
    if (almacen.empty() || EsAlmacenRemoto(almacen.string())) return;

    const std::vector<TFuenteBloqueos> fuentes = FuentesBloqueos(estado, ajustes);
    std::error_code ec;
    const bool existe = std::filesystem::exists(almacen, ec);
    std::optional<std::filesystem::path> registrado = BloqueosRegistrados(almacen);
    // For example, with no record, no directory in force and FIREBIRD_LOCK unset, a setting naming
    // /var/lock/x wins over firebird-lock beside the store.
    std::filesystem::path elegido = registrado        ? *registrado
                                    : fuentes.empty() ? Normalizar(e.bloqueos)
                                                      : fuentes.front().dir;
    // Checked before anything is recorded, so a conflicting source never reaches the record.
    ComprobarFuentesBloqueos(fuentes, almacen, elegido, registrado.has_value(), estado);
    // Only an existing store is recorded; a store still to be created gets no record from this
    // call.
    if (existe && !registrado) {
        registrado = Registrar(almacen, elegido);
        if (registrado && *registrado != elegido) { // another process recorded its own first
            // The recorded directory replaces the choice, and every source is checked again
            // against it.
            elegido = *registrado;
            ComprobarFuentesBloqueos(fuentes, almacen, elegido, true, estado);
        }
    }
    try {
        CrearDirectorio(elegido, almacen);
    } catch (const TErrorMotor&) {
        if (existe) throw; // a store still to be made: its creation says what is wrong
    }
    // Overwritten even when inherited, so the engine reads the chosen directory at its first
    // connection.
    setenv("FIREBIRD_LOCK", elegido.c_str(), 1);
    // Only an existing store fixes the directory for later stores in this process.
    if (existe) estado.enVigor = elegido;
}

std::filesystem::path DirectorioBloqueos(const std::filesystem::path& almacen) {
    if (almacen.empty() || EsAlmacenRemoto(almacen.string())) return {};
    // Lookup order: record, then the directory in force, then FIREBIRD_LOCK as it is now (possibly
    // the one PrepararMotor set), then the default.
    if (auto registrado = BloqueosRegistrados(almacen)) return *registrado;
    TEstadoProceso& estado = Estado();
    {
        const std::lock_guard<std::mutex> g(estado.mutex);
        if (estado.enVigor) return *estado.enVigor;
    }
    if (const char* v = std::getenv("FIREBIRD_LOCK"); v && *v) return Normalizar(v);
    return Normalizar(std::filesystem::absolute(almacen).parent_path() / kDirectorioPorDefecto);
}

TOrdenMotor OrdenShellSql(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen,
                          const std::vector<std::string>& extra) {
    TOrdenMotor o;
    o.programa = "isql-fb";
    o.argumentos = {"-user", ajustes.usuarioBD};
    o.argumentos.insert(o.argumentos.end(), extra.begin(), extra.end());
    o.argumentos.push_back(almacen.string());
    const TEntornoMotor e = EntornoMotor(ajustes, almacen);
    // As in PrepararMotor, a FIREBIRD in this process's environment wins over the settings' root.
    if (const char* raiz = std::getenv("FIREBIRD"); raiz && *raiz)
        o.entorno.emplace_back("FIREBIRD", raiz);
    else if (!e.raiz.empty())
        o.entorno.emplace_back("FIREBIRD", e.raiz.string());
    const std::filesystem::path bloqueos = DirectorioBloqueos(almacen);
    // For a remote store, any inherited FIREBIRD_LOCK is removed so it cannot reach the tool.
    if (bloqueos.empty())
        o.sinEntorno.push_back("FIREBIRD_LOCK");
    else
        o.entorno.emplace_back("FIREBIRD_LOCK", bloqueos.string());
    // Readable only by the same user (and root) in /proc, unlike the command line.
    if (!ajustes.claveBD.empty())
        o.entorno.emplace_back("ISC_PASSWORD", ajustes.claveBD);
    else
        o.sinEntorno.push_back("ISC_PASSWORD");
    // ISC_USER is always removed, so only the -user argument names the user.
    o.sinEntorno.push_back("ISC_USER");
    return o;
}

std::string EntornoParaShell(const std::filesystem::path& almacen) {
    std::string r;
    // Only the environment's FIREBIRD is exported, not the settings' root. A lock directory
    // /srv/db/firebird-lock yields export FIREBIRD_LOCK='/srv/db/firebird-lock'.
    if (const char* raiz = std::getenv("FIREBIRD"); raiz && *raiz)
        r += "export FIREBIRD=" + Comillas(raiz) + "\n";
    const std::filesystem::path bloqueos = DirectorioBloqueos(almacen);
    if (!bloqueos.empty()) r += "export FIREBIRD_LOCK=" + Comillas(bloqueos.string()) + "\n";
    return r;
}

std::string EjecutarOrdenMotor(const TOrdenMotor& orden) {
    // Removals run before assignments, so a name in both lists ends up set. Both change this
    // process's own environment, which execvp passes on.
    for (const auto& nombre : orden.sinEntorno)
        unsetenv(nombre.c_str());
    for (const auto& [nombre, valor] : orden.entorno)
        setenv(nombre.c_str(), valor.c_str(), 1);
    std::vector<char*> argv;
    // argv[0] is the program name, and the list ends with nullptr as execvp requires; the casts
    // only fit its char* signature.
    argv.push_back(const_cast<char*>(orden.programa.c_str()));
    for (const auto& a : orden.argumentos)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(orden.programa.c_str(), argv.data());
    return orden.programa + ": " + CausaSistema(errno);
}

std::string CausaSistema(int numeroError) {
    switch (numeroError) {
    case EACCES:
    case EPERM:
        return "permiso denegado";
    case EROFS:
        return "el sistema de ficheros es de sólo lectura";
    case ENOENT:
        return "no existe";
    case ENOSPC:
        return "no queda espacio en el disco";
    case ENOTDIR:
        return "una parte de la ruta no es una carpeta";
    case EISDIR:
        return "es una carpeta";
    case ENOLCK:
        return "el sistema de ficheros no admite bloqueos";
    default:
        return std::strerror(numeroError);
    }
}

unsigned ModoNuevo(const std::filesystem::path& padre, bool directorio) {
    // With the set-group-ID bit, directories get 02770 and files 0660 whatever the umask.
    // Otherwise the umask applies: umask 022 gives 0755 and 0644.
    if (EsSetgid(padre)) return directorio ? 02770 : 0660;
    return (directorio ? 0777u : 0666u) & ~static_cast<unsigned>(UmaskActual());
}

} // namespace vts
