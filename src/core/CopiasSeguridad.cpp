/*
 * Makes and restores the store's backups with the engine's gbak tool, run as a child process whose
 * output is captured and parsed. HacerCopia locks the backups' folder, counts the punches, has
 * gbak write a hidden .part file, checks the rows it reports and a full trial restore, syncs it
 * and renames it into place without replacing anything, then prunes older backups. RestaurarCopia
 * restores into a temporary folder beside the target, checks the new store can be read and its
 * generators, and moves it to the new name. Failures come back as TResultado errors, and temporary
 * files are removed on every return.
 */
#include "CopiasSeguridad.h"

#include "AlSalir.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "General.h"
#include "MotorEmbebido.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Read by EjecutarHijo to build each child's environment.
extern char** environ;

namespace vts {
namespace {

namespace fs = std::filesystem;

// Every backup name ends with it; CopiasDe also checks the literal "Z.fbk", so the two must agree.
constexpr const char* kExtension = ".fbk";

// What a child program said (stdout and stderr together) and how it ended.
struct TSalidaHijo {
    bool ejecutado = false; // false: it could not be started (`texto` says why)
    int estado = -1;        // exit status; -1 when it ended by a signal
    std::string texto;
};

// Runs `programa` with `argumentos`, its standard input empty, with the environment of this process
// less `quitar` plus `poner`, and waits for it. Signals this process blocks are unblocked for it.
TSalidaHijo EjecutarHijo(const fs::path& programa, const std::vector<std::string>& argumentos,
                         const std::vector<std::pair<std::string, std::string>>& poner,
                         const std::vector<std::string>& quitar) {
    TSalidaHijo r;
    std::vector<std::string> entorno;
    // A variable named in quitar or set by poner is dropped here, so poner's value appears once:
    // FIREBIRD=/a inherited and poner {FIREBIRD, /b} leave only FIREBIRD=/b.
    for (char** e = environ; e && *e; ++e) {
        const std::string linea(*e);
        const std::string nombre = linea.substr(0, linea.find('='));
        const bool fuera =
            std::find(quitar.begin(), quitar.end(), nombre) != quitar.end() ||
            std::any_of(poner.begin(), poner.end(), [&](const auto& p) { return p.first == nombre; });
        if (!fuera) entorno.push_back(linea);
    }
    for (const auto& [nombre, valor] : poner)
        entorno.push_back(nombre + "=" + valor);
    // envp and argv point into entorno and args, which must stay alive until posix_spawn returns.
    std::vector<char*> envp;
    for (auto& e : entorno)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // argv[0] is the program's own path.
    std::vector<std::string> args{programa.string()};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int tubo[2];
    // O_CLOEXEC keeps both ends out of the child except where dup2 installs the write end on
    // stdout and stderr; a stray copy of the write end would keep the read loop below from seeing
    // end of file.
    if (::pipe2(tubo, O_CLOEXEC) != 0) {
        r.texto = CausaSistema(errno);
        return r;
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDERR_FILENO);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    sigset_t vacio, porDefecto;
    sigemptyset(&vacio);
    sigemptyset(&porDefecto);
    // These signals go back to their default action in the child, so Ctrl-C or a closed pipe stops
    // gbak even when this process ignores them; the empty mask clears any blocking it would
    // inherit.
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT})
        sigaddset(&porDefecto, s);
    posix_spawnattr_setsigmask(&atributos, &vacio);
    posix_spawnattr_setsigdefault(&atributos, &porDefecto);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int fallo = ::posix_spawn(&pid, programa.c_str(), &acciones, &atributos, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    ::close(tubo[1]);
    if (fallo != 0) {
        ::close(tubo[0]);
        // posix_spawn returns the error number instead of setting errno.
        r.texto = CausaSistema(fallo);
        return r;
    }
    r.ejecutado = true;
    char buf[8192];
    for (;;) {
        // stdout and stderr arrive interleaved in one stream, read until the child closes its end.
        const ssize_t n = ::read(tubo[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past 16 MiB (16 << 20 bytes) output is still read, so the child never blocks on a full
        // pipe, but no longer kept.
        if (r.texto.size() < (16u << 20)) r.texto.append(buf, static_cast<std::size_t>(n));
    }
    ::close(tubo[0]);
    int estado = 0;
    // Retried on EINTR so the child is always reaped.
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return r;
}

bool Ejecutable(const fs::path& p) {
    // access alone passes directories, whose execute bit means search.
    return !p.empty() && ::access(p.c_str(), X_OK) == 0 && !fs::is_directory(p);
}

// The engine's backup tool: in the engine root's bin/ when it has one, else in PATH (Debian's
// firebird3.0-utils puts it in /usr/bin).
fs::path BuscarGbak(const fs::path& raiz) {
    std::vector<fs::path> candidatos;
    // Order of preference: the store's engine root, the installation's root, each PATH entry, then
    // /usr/bin.
    if (!raiz.empty()) candidatos.push_back(raiz / "bin" / "gbak");
    if (const fs::path r = RaizMotorInstalacion(); !r.empty()) candidatos.push_back(r / "bin" / "gbak");
    if (const char* path = std::getenv("PATH"); path && *path) {
        std::string resto(path);
        // i runs to one past the end so the last entry is kept, and empty entries are skipped:
        // "/a::/b" gives /a/gbak and /b/gbak.
        for (std::size_t i = 0; i <= resto.size();) {
            const std::size_t fin = std::min(resto.find(':', i), resto.size());
            if (fin > i) candidatos.push_back(fs::path(resto.substr(i, fin - i)) / "gbak");
            i = fin + 1;
        }
    }
    candidatos.push_back("/usr/bin/gbak");
    for (const auto& c : candidatos)
        if (Ejecutable(c)) return c;
    return {};
}

// The last lines of a tool's output: where it says why it failed. Never holds a password: the
// password is never on its command line nor in its output.
std::string Cola(const std::string& texto, std::size_t lineas = 4) {
    std::string t = texto;
    // Trailing newlines and spaces are trimmed first, so a final newline does not count as a line.
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' '))
        t.pop_back();
    std::size_t pos = t.size();
    // Steps back over `lineas` newlines; with fewer lines rfind gives npos and the whole text is
    // kept. For "a\nb\nc\nd\ne\n" and 4 lines the result is "b c d e".
    for (std::size_t n = 0; n < lineas && pos != std::string::npos && pos > 0; ++n)
        pos = t.rfind('\n', pos - 1);
    std::string cola = pos == std::string::npos ? t : t.substr(pos + 1);
    std::replace(cola.begin(), cola.end(), '\n', ' ');
    return cola;
}

// The rows gbak says it wrote for each table ("writing data for table X" then, at the end of the
// table, "N records written"; with many rows it reports progress on the way, the last one counts).
std::map<std::string, int64_t> FilasEscritas(const std::string& salida) {
    std::map<std::string, int64_t> filas;
    std::string actual;
    std::size_t i = 0;
    while (i < salida.size()) {
        // Splits on '\n' with i one past each line's end; a last line without a newline is still
        // read.
        const std::size_t fin = std::min(salida.find('\n', i), salida.size());
        std::string linea = salida.substr(i, fin - i);
        i = fin + 1;
        if (const auto p = linea.find("writing data for table "); p != std::string::npos) {
            actual = linea.substr(p + std::strlen("writing data for table "));
            while (!actual.empty() && (actual.back() == ' ' || actual.back() == '\r'))
                actual.pop_back();
            // Quoted table names lose their quotes, so they match the names in TablasPrincipales.
            if (actual.size() >= 2 && actual.front() == '"' && actual.back() == '"')
                actual = actual.substr(1, actual.size() - 2);
            // Recorded as 0 when the table starts, so a table with no rows still appears.
            filas[actual] = 0;
        } else if (const auto q = linea.find(" records written"); q != std::string::npos && !actual.empty()) {
            std::size_t d = q;
            // Walks back over the digits just before " records written"; each progress line of the
            // same table overwrites the count, so the last one wins.
            while (d > 0 && std::isdigit(static_cast<unsigned char>(linea[d - 1])))
                --d;
            if (d < q) filas[actual] = std::stoll(linea.substr(d, q - d));
        }
    }
    return filas;
}

std::string TextoFallo(const std::string& que, const TSalidaHijo& s) {
    // No output to search when the tool did not start: texto holds the system's reason.
    if (!s.ejecutado) return que + ": no se puede ejecutar gbak (" + s.texto + ")";
    // The engine's error lines say why; the rest is progress.
    std::string errores;
    for (std::size_t i = 0; i < s.texto.size();) {
        const std::size_t fin = std::min(s.texto.find('\n', i), s.texto.size());
        const std::string linea = s.texto.substr(i, fin - i);
        i = fin + 1;
        // p + 6 skips the "ERROR:" marker itself; the error lines are joined with spaces.
        if (const auto p = linea.find("ERROR:"); p != std::string::npos)
            errores += (errores.empty() ? "" : " ") + linea.substr(p + 6);
    }
    // Without error lines, the last lines of output stand in.
    const std::string cola = errores.empty() ? Cola(s.texto) : errores;
    return que + (cola.empty() ? "" : ": " + cola);
}

// The tool's arguments and environment for a store: the user on the command line, the password
// in the environment.
struct TEntornoHijo {
    std::vector<std::pair<std::string, std::string>> poner;
    // ISC_USER is always removed: the user goes on the command line.
    std::vector<std::string> quitar{"ISC_USER"};
};

TEntornoHijo EntornoGbak(const TOrigenCopia& o, const fs::path& bloqueos, bool conClave) {
    TEntornoHijo e;
    // FIREBIRD points the tool at the store's engine root; FIREBIRD_LOCK gives it a lock
    // directory, or is removed so an inherited value does not apply.
    if (!o.raizMotor.empty()) e.poner.emplace_back("FIREBIRD", o.raizMotor.string());
    if (bloqueos.empty())
        e.quitar.push_back("FIREBIRD_LOCK");
    else
        e.poner.emplace_back("FIREBIRD_LOCK", bloqueos.string());
    // Restores pass false: an embedded attachment needs no password, and an inherited ISC_PASSWORD
    // is removed as well.
    if (conClave && !o.clave.empty())
        e.poner.emplace_back("ISC_PASSWORD", o.clave);
    else
        e.quitar.push_back("ISC_PASSWORD");
    return e;
}

int64_t Contar(TdmPrincipal& dm, const std::string& sentencia) {
    const std::string v = ConsultarValor(dm, sentencia);
    // An empty text counts as 0.
    return v.empty() ? 0 : std::stoll(v);
}

bool SincronizarEnDisco(const fs::path& p, bool directorio) {
    // A directory is opened and synced too, so a rename or removal in it reaches the disk.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | (directorio ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const bool bien = ::fsync(fd) == 0;
    ::close(fd);
    return bien;
}

// Renames without ever replacing a file that exists; errno on failure.
bool RenombrarSinReemplazar(const fs::path& de, const fs::path& a) {
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting.
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, a.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only a kernel or file system without the flag falls back; any other error is returned as is.
    // link fails with EEXIST too, so the fallback never replaces either.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(de.c_str(), a.c_str()) != 0) return false; // a file system without that rename
    ::unlink(de.c_str());
    return true;
}

// A temporary folder in `padre`, removed (with what is in it) when this ends.
class TCarpetaTemporal {
  public:
    explicit TCarpetaTemporal(const fs::path& padre, const std::string& prefijo) {
        // mkdtemp fills in XXXXXX in place; on failure ruta_ stays empty and errno tells why,
        // which callers test through Ruta().empty().
        std::string plantilla = (padre / (prefijo + "XXXXXX")).string();
        if (::mkdtemp(plantilla.data())) ruta_ = plantilla;
    }
    ~TCarpetaTemporal() {
        std::error_code ec;
        // Errors are ignored: a destructor must not throw.
        if (!ruta_.empty()) fs::remove_all(ruta_, ec);
    }
    TCarpetaTemporal(const TCarpetaTemporal&) = delete;
    TCarpetaTemporal& operator=(const TCarpetaTemporal&) = delete;
    const fs::path& Ruta() const { return ruta_; }

  private:
    fs::path ruta_;
};

// One backup or restore at a time in a folder: a lock on a small file there, held while this
// lives.
class TBloqueoCarpeta {
  public:
    explicit TBloqueoCarpeta(const fs::path& carpeta) {
        const fs::path f = carpeta / ".copias.bloqueo";
        // The lock file is closed to others; when it exists but cannot be opened for writing it is
        // opened read-only, which flock still accepts.
        fd_ = ::open(f.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, ModoNuevo(carpeta, false) & ~0007u);
        if (fd_ < 0) fd_ = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        // LOCK_NB: a second backup in the folder fails at once with EWOULDBLOCK instead of
        // waiting; closing fd_ releases the lock.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            error_ = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TBloqueoCarpeta() {
        if (fd_ >= 0) ::close(fd_);
    }
    TBloqueoCarpeta(const TBloqueoCarpeta&) = delete;
    TBloqueoCarpeta& operator=(const TBloqueoCarpeta&) = delete;
    bool Tomado() const { return fd_ >= 0; }
    int Error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// The name part of a store: the file's name without its extension, of a path or of a server
// address's path (or alias); only letters, digits, '.', '_' and '-'.
std::string NombreAlmacen(const std::string& almacen) {
    std::string ruta = almacen;
    // For "srv:/datos/empresa.fdb" the text after the first ':' past any ']' (a bracketed address)
    // is kept; for the "://" form, the text after the host's '/'.
    if (EsAlmacenRemoto(almacen)) {
        if (const auto p = ruta.find("://"); p != std::string::npos) {
            const auto barra = ruta.find('/', p + 3);
            ruta = barra == std::string::npos ? std::string() : ruta.substr(barra + 1);
        } else if (const auto dos =
                       ruta.find(':', ruta.rfind(']') == std::string::npos ? 0 : ruta.rfind(']'));
                   dos != std::string::npos) {
            ruta = ruta.substr(dos + 1);
        }
    }
    // stem drops the folders and the last extension, and every other character becomes '_': "/d/mi
    // almacen.fdb" gives "mi_almacen".
    std::string base = fs::path(ruta).stem().string();
    std::string limpio;
    for (char c : base)
        limpio += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ? c : '_';
    return limpio.empty() ? std::string("VelTiempoSync") : limpio;
}

// The backups of `prefijo` in `carpeta` (names from NombreCopia), oldest first.
std::vector<fs::path> CopiasDe(const fs::path& carpeta, const std::string& prefijo) {
    std::vector<fs::path> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(carpeta, ec)) {
        const std::string n = e.path().filename().string();
        // prefijo + "-" + 8 digits + "T" + 6 digits + "Z.fbk"
        if (n.size() != prefijo.size() + 1 + 8 + 1 + 6 + 1 + 4 ||
            n.compare(0, prefijo.size() + 1, prefijo + "-") != 0)
            continue;
        const std::string t = n.substr(prefijo.size() + 1);
        bool forma = t[8] == 'T' && t.compare(15, 5, "Z.fbk") == 0;
        for (std::size_t i = 0; forma && i < 15; ++i)
            if (i != 8 && !std::isdigit(static_cast<unsigned char>(t[i]))) forma = false;
        if (forma && e.is_regular_file(ec)) r.push_back(e.path());
    }
    // The time in the name is UTC and fixed width, so sorting names sorts backups by time.
    std::sort(r.begin(), r.end());
    return r;
}

// Leftovers of a backup that was cut short (the folder's lock is held, so none is in use).
void LimpiarRestos(const fs::path& carpeta) {
    std::error_code ec;
    std::vector<fs::path> restos;
    for (const auto& e : fs::directory_iterator(carpeta, ec)) {
        const std::string n = e.path().filename().string();
        // Matches the verification folders and the hidden ".<name>.fbk.part" files that HacerCopia
        // writes.
        if ((n.rfind(".verificacion-", 0) == 0) ||
            (n.front() == '.' && n.size() > 9 && n.compare(n.size() - 9, 9, ".fbk.part") == 0))
            restos.push_back(e.path());
    }
    for (const auto& r : restos)
        fs::remove_all(r, ec);
}

// Restores `copia` into `destino` (a new file in a folder of the caller's own) with the engine root
// of `motor`, a private lock directory `bloqueos`, as SYSDBA without a password: an embedded
// attachment, which the engine does not authenticate.
TSalidaHijo RestaurarConGbak(const TOrigenCopia& motor, const fs::path& gbak, const fs::path& copia,
                             const fs::path& destino, const fs::path& bloqueos) {
    const TEntornoHijo e = EntornoGbak(motor, bloqueos, false);
    return EjecutarHijo(gbak, {"-c", "-user", "SYSDBA", copia.string(), destino.string()}, e.poner, e.quitar);
}

// Rows per table of a store file just restored, and the check that its generators stand past
// every key already used (a restored store must not hand out an ID twice).
TResultado<std::map<std::string, int64_t>> FilasRestauradas(const fs::path& fichero,
                                                            const std::vector<std::string>& tablas) {
    std::map<std::string, int64_t> filas;
    try {
        TdmPrincipal dm;
        // Opened as SYSDBA with an empty password, the same embedded attachment the restore used.
        dm.Conectar({fichero.string(), "SYSDBA", ""});
        for (const auto& t : tablas)
            filas[t] = Contar(dm, "select count(*) from " + t);
        // A generator below the highest ID would have the next insert reuse a key, e.g. a highest
        // ID of 500 with the generator at 480.
        for (const auto& [tabla, generador] : {std::pair{tabla::kMarcajes, generador::kMarcajes},
                                               std::pair{tabla::kTerminales, generador::kTerminales}}) {
            const int64_t maximo =
                Contar(dm, std::string("select coalesce(max(") + col::kId + "), 0) from " + tabla);
            const int64_t valor =
                Contar(dm, std::string("select gen_id(") + generador + ", 0) from rdb$database");
            if (valor < maximo) {
                dm.Desconectar();
                return Fallo("el generador " + std::string(generador) + " de la copia restaurada vale " +
                             std::to_string(valor) + ", por debajo del mayor ID de " + tabla + " (" +
                             std::to_string(maximo) + ")");
            }
        }
        dm.Desconectar();
    } catch (const std::exception& e) {
        return Fallo(std::string("la copia restaurada no se puede leer: ") + e.what());
    }
    return filas;
}

} // namespace

std::string ValidarAjusteCopias(const std::string& clave, const std::string& valor) {
    if (clave == kCopiasConservar) {
        // At most four digits keeps stoi from overflowing; "0", "" and "12a" all give n = 0 and
        // are refused.
        const bool digitos =
            !valor.empty() && valor.size() <= 4 &&
            std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = digitos ? std::stoi(valor) : 0;
        if (n < 1 || n > kCopiasConservarMaximo)
            return std::string(kCopiasConservar) + " admite un número entero de 1 a " +
                   std::to_string(kCopiasConservarMaximo) + ", no '" + valor + "'";
    }
    // Only an absolute path of at most 1024 characters is accepted, or an empty value.
    if (clave == kCopiasCarpeta && !valor.empty() && (valor.front() != '/' || valor.size() > 1024))
        return std::string(kCopiasCarpeta) + " admite una carpeta con su ruta absoluta (/…), o vacío, no '" +
               valor + "'";
    // An empty text means the value is accepted.
    return {};
}

const std::vector<std::string>& TablasPrincipales() {
    // The tables a backup must report and a restored store must be able to count.
    static const std::vector<std::string> tablas{tabla::kTerminales, tabla::kMarcajes, tabla::kConfiguracion,
                                                 tabla::kTiposTerminales};
    return tablas;
}

fs::path CarpetaCopiasPorDefecto(const std::string& almacen) {
    // A remote store has no local folder to keep backups beside, so there is no default.
    if (almacen.empty() || EsAlmacenRemoto(almacen)) return {};
    return fs::absolute(almacen).parent_path() / kNombreCarpetaCopias;
}

std::string NombreCopia(const std::string& almacen, std::time_t momento) {
    std::tm tm{};
    gmtime_r(&momento, &tm);
    char hora[32];
    // UTC and fixed width: the form CopiasDe recognises.
    std::strftime(hora, sizeof hora, "%Y%m%dT%H%M%SZ", &tm);
    return NombreAlmacen(almacen) + "-" + hora + kExtension;
}

std::string TextoMomentoUTC(std::time_t momento) {
    std::tm tm{};
    gmtime_r(&momento, &tm);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return texto;
}

std::optional<std::time_t> LeerMomentoUTC(const std::string& texto) {
    std::tm tm{};
    char z = 0;
    int n = 0;
    // %n must reach 20, so trailing text is refused; formatting the time back must then give the
    // same text, which rejects fields such as month 13 that timegm would normalise.
    if (texto.size() != 20 ||
        std::sscanf(texto.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &z, &n) != 7 ||
        z != 'Z' || n != 20)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    const std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1) || TextoMomentoUTC(t) != texto) return std::nullopt;
    return t;
}

void GuardarFechaUltimaCopia(TdmPrincipal& dm, std::time_t momento) {
    GuardarConfiguracion(dm, kFechaUltimaCopia, TextoMomentoUTC(momento));
}

std::optional<std::time_t> LeerFechaUltimaCopia(TdmPrincipal& dm) {
    // An unset value reads as "", which fails the length check and gives nullopt.
    return LeerMomentoUTC(LeerConfiguracion(dm, kFechaUltimaCopia, ""));
}

namespace {

// The backups' folder, made closed to others when it does not exist yet (unless a file was named),
// and the target's folder, which must exist; the target must not.
TResultado<void> PrepararDestino(const fs::path& carpeta, const fs::path& destino, bool ficheroDado) {
    const fs::path trabajo = destino.parent_path();
    std::error_code ec;
    // Only the default backups' folder is created; a folder named for a given file must already
    // exist.
    if (!ficheroDado && !fs::exists(carpeta, ec)) {
        // Backups hold the company's data: the folder is closed to others.
        const fs::path padre = carpeta.parent_path();
        // create_directories also returns false when the folder appeared meanwhile, hence the
        // is_directory check.
        if (!fs::create_directories(carpeta, ec) && !fs::is_directory(carpeta))
            return Fallo("No se puede crear la carpeta de copias " + carpeta.string() + ": " +
                         CausaSistema(ec.value()));
        ::chmod(carpeta.c_str(), static_cast<mode_t>(ModoNuevo(padre, true) & ~0007u));
    }
    // trabajo is the target's folder, which differs from carpeta when a file was named.
    if (!fs::is_directory(trabajo, ec))
        return Fallo("La carpeta de copias " + trabajo.string() + " no existe o no es una carpeta");
    // A backup is never written over an existing file.
    if (fs::exists(destino, ec))
        return Fallo("El fichero " + destino.string() + " ya existe; se deja como está");
    return {};
}

// The punches in the live store now. Punches are only ever added: a backup whose snapshot is
// taken after this count holds at least these.
TResultado<int64_t> ContarMarcajesAntes(const TOrigenCopia& origen) {
    try {
        TdmPrincipal dm;
        dm.Conectar({origen.almacen, origen.usuario, origen.clave});
        // Counted in a connection of its own, closed before gbak starts, so the backup's snapshot
        // comes after this count.
        const int64_t n = Contar(dm, std::string("select count(*) from ") + tabla::kMarcajes);
        dm.Desconectar();
        return n;
    } catch (const std::exception& e) {
        return Fallo("No se puede abrir la base de datos " + origen.almacen + " para la copia: " + e.what());
    }
}

// The engine's backup of the live store into `parcial`, and the rows it says it wrote: every main
// table, and at least `marcajesAntes` punches.
TResultado<std::map<std::string, int64_t>> EscribirCopia(const TOrigenCopia& origen, const fs::path& gbak,
                                                         const fs::path& parcial, int64_t marcajesAntes) {
    // -g: the backup leaves the live store's old record versions for its own sweep.
    const TEntornoHijo entorno = EntornoGbak(origen, origen.bloqueos, true);
    // -b backs up and -v makes gbak list each table's rows, which FilasEscritas reads; the
    // password reaches it through ISC_PASSWORD, not the command line.
    const TSalidaHijo copia =
        EjecutarHijo(gbak, {"-b", "-g", "-v", "-user", origen.usuario, origen.almacen, parcial.string()},
                     entorno.poner, entorno.quitar);
    if (!copia.ejecutado || copia.estado != 0)
        return Fallo(TextoFallo("La copia de seguridad de " + origen.almacen + " ha fallado", copia));
    ::chmod(parcial.c_str(), static_cast<mode_t>(ModoNuevo(parcial.parent_path(), false) & ~0007u));
    std::map<std::string, int64_t> filas = FilasEscritas(copia.texto);
    // Every main table must be named in the output, even with 0 rows.
    for (const auto& t : TablasPrincipales())
        if (!filas.count(t))
            return Fallo("La copia de seguridad no contiene la tabla " + t + "; no se guarda");
    // With punches only ever added, a backup holding fewer than were counted before it started has
    // missed rows.
    if (filas[tabla::kMarcajes] < marcajesAntes)
        return Fallo("La copia de seguridad tiene " + std::to_string(filas[tabla::kMarcajes]) +
                     " marcajes y la base de datos tenía " + std::to_string(marcajesAntes) +
                     "; no se guarda");
    return filas;
}

// The check: the backup restored whole into a throw-away store beside it holds the rows written.
TResultado<void> VerificarRestaurando(const TOrigenCopia& origen, const fs::path& gbak,
                                      const fs::path& parcial,
                                      const std::map<std::string, int64_t>& escritas) {
    const fs::path trabajo = parcial.parent_path();
    // Inside the backup's own folder; its name matches LimpiarRestos should the process stop
    // before this folder is removed.
    const TCarpetaTemporal verificacion(trabajo, ".verificacion-");
    if (verificacion.Ruta().empty())
        return Fallo("No se puede crear una carpeta temporal en " + trabajo.string() + ": " +
                     CausaSistema(errno));
    std::error_code ec;
    // A lock directory of its own keeps the trial store apart from the live engine's locks.
    fs::create_directory(verificacion.Ruta() / "bloqueos", ec);
    const fs::path prueba = verificacion.Ruta() / "prueba.fdb";
    const TSalidaHijo restaurada =
        RestaurarConGbak(origen, gbak, parcial, prueba, verificacion.Ruta() / "bloqueos");
    if (!restaurada.ejecutado || restaurada.estado != 0)
        return Fallo(TextoFallo("La copia de seguridad no se puede restaurar; no se guarda", restaurada));
    // Every table gbak reported is counted, not only the main ones.
    std::vector<std::string> tablas;
    for (const auto& [t, n] : escritas)
        tablas.push_back(t);
    const auto filas = FilasRestauradas(prueba, tablas);
    if (!filas) return Fallo("La copia de seguridad no se guarda: " + filas.Error());
    // FilasRestauradas adds every table it was given, so at() finds each one.
    for (const auto& [t, n] : escritas)
        if (filas->at(t) != n)
            return Fallo("La copia de seguridad no se guarda: escribió " + std::to_string(n) + " filas de " +
                         t + " y restaurada tiene " + std::to_string(filas->at(t)));
    return {};
}

// Removes the oldest backups of the store in `carpeta` beyond the newest `conservar` (at least
// one), never `nueva`; returns those removed.
std::vector<fs::path> QuitarCopiasAntiguas(const fs::path& carpeta, const std::string& almacen, int conservar,
                                           const fs::path& nueva) {
    std::vector<fs::path> borradas;
    auto copias = CopiasDe(carpeta, NombreAlmacen(almacen));
    // At least one backup is always kept, and the size test stops the subtraction going below
    // zero: 5 backups with conservar 3 remove indexes 0 and 1.
    const std::size_t quedan = static_cast<std::size_t>(std::max(conservar, 1));
    std::error_code ec;
    for (std::size_t i = 0; copias.size() > quedan && i < copias.size() - quedan; ++i) {
        // The new backup sorts last unless its name holds an earlier time than older ones, e.g.
        // with the clock set back.
        if (copias[i] == nueva) continue;
        if (fs::remove(copias[i], ec)) borradas.push_back(copias[i]);
    }
    if (!borradas.empty()) SincronizarEnDisco(carpeta, true);
    return borradas;
}

} // namespace

TResultado<TCopiaHecha> HacerCopia(const TOrigenCopia& origen, const fs::path& carpeta,
                                   const std::optional<fs::path>& fichero, int conservar,
                                   std::time_t momento) {
    TCopiaHecha hecha;
    // A named file goes exactly there; otherwise a UTC-stamped name inside carpeta.
    const fs::path destino =
        fichero ? fs::absolute(*fichero) : carpeta / NombreCopia(origen.almacen, momento);
    const fs::path trabajo = destino.parent_path();
    if (auto preparado = PrepararDestino(carpeta, destino, fichero.has_value()); !preparado)
        return Fallo(preparado.Error());
    // Held until return, so the leftovers cleaned below belong to no running backup.
    const TBloqueoCarpeta bloqueo(trabajo);
    if (!bloqueo.Tomado())
        return Fallo(bloqueo.Error() == EWOULDBLOCK
                         ? "Ya se está haciendo otra copia de seguridad en " + trabajo.string()
                         : "No se puede escribir en la carpeta de copias " + trabajo.string() + ": " +
                               CausaSistema(bloqueo.Error()));
    LimpiarRestos(trabajo);

    const fs::path gbak = BuscarGbak(origen.raizMotor);
    if (gbak.empty())
        return Fallo("No se encuentra la herramienta de copias del motor (gbak); se instala con el paquete "
                     "firebird3.0-utils");
    // Counted before gbak starts, so the backup's snapshot is taken after it.
    const auto marcajesAntes = ContarMarcajesAntes(origen);
    if (!marcajesAntes) return Fallo(marcajesAntes.Error());

    // A hidden name in the same folder: the final rename stays on one file system and a partial
    // file never matches CopiasDe.
    const fs::path parcial = trabajo / ("." + destino.filename().string() + ".part");
    std::error_code ec;
    // A leftover of an earlier run is removed first, so gbak writes a new file.
    fs::remove(parcial, ec);
    // Removes the partial file on every early return; cancelled once it has been renamed.
    TAlSalir quitarParcial([&] {
        std::error_code e;
        fs::remove(parcial, e);
    });
    auto filas = EscribirCopia(origen, gbak, parcial, *marcajesAntes);
    if (!filas) return Fallo(filas.Error());
    hecha.filas = *filas;
    if (auto verificada = VerificarRestaurando(origen, gbak, parcial, hecha.filas); !verificada)
        return Fallo(verificada.Error());

    // Synced before the rename, so the final name never points at data not yet on disk.
    if (!SincronizarEnDisco(parcial, false))
        return Fallo("No se puede asegurar en el disco la copia " + parcial.string() + ": " +
                     CausaSistema(errno));
    if (!RenombrarSinReemplazar(parcial, destino))
        return Fallo("No se puede guardar la copia como " + destino.string() + ": " + CausaSistema(errno));
    quitarParcial.Cancelar();
    // Syncs the folder's entry for the rename; the backup is already in place, so a failure here
    // is not reported.
    SincronizarEnDisco(trabajo, true);
    hecha.fichero = destino;
    // Pruning only follows backups with the default name; a named file leaves the folder's backups
    // alone.
    if (!fichero) hecha.borradas = QuitarCopiasAntiguas(carpeta, origen.almacen, conservar, destino);
    return hecha;
}

TResultado<std::map<std::string, int64_t>> RestaurarCopia(const TOrigenCopia& motor, const fs::path& copia,
                                                          const fs::path& destinoDado) {
    const fs::path destino = fs::absolute(destinoDado);
    std::error_code ec;
    // Tested on the text as given, before fs::absolute would read an address as a local path.
    if (EsAlmacenRemoto(destinoDado.string()))
        return Fallo("Se restaura en un fichero de este equipo, no en un servidor: " + destinoDado.string());
    // is_symlink also catches a dangling link, which exists() reports as absent.
    if (fs::exists(destino, ec) || fs::is_symlink(destino, ec))
        return Fallo("El fichero " + destino.string() +
                     " ya existe; una copia solo se restaura en una base de datos nueva, nunca sobre otra");
    // EACCES is reported when something exists at that path, ENOENT when nothing does.
    if (!fs::is_regular_file(copia, ec) || ::access(copia.c_str(), R_OK) != 0)
        return Fallo("No se puede leer la copia " + copia.string() + ": " +
                     CausaSistema(fs::exists(copia, ec) ? EACCES : ENOENT));
    const fs::path carpeta = destino.parent_path();
    if (!fs::is_directory(carpeta, ec)) return Fallo("La carpeta " + carpeta.string() + " no existe");
    const fs::path gbak = BuscarGbak(motor.raizMotor);
    if (gbak.empty())
        return Fallo("No se encuentra la herramienta de copias del motor (gbak); se instala con el paquete "
                     "firebird3.0-utils");
    // Beside the target so the final rename stays on one file system; removed with a failed
    // restore on every return.
    const TCarpetaTemporal temporal(carpeta, "." + destino.filename().string() + ".restaurando-");
    if (temporal.Ruta().empty())
        return Fallo("No se puede crear una carpeta temporal en " + carpeta.string() + ": " +
                     CausaSistema(errno));
    fs::create_directory(temporal.Ruta() / "bloqueos", ec);
    const fs::path nueva = temporal.Ruta() / destino.filename();
    const TSalidaHijo r = RestaurarConGbak(motor, gbak, copia, nueva, temporal.Ruta() / "bloqueos");
    if (!r.ejecutado || r.estado != 0)
        return Fallo(TextoFallo("La copia " + copia.string() +
                                    " no se puede restaurar (dañada, cortada o no es "
                                    "una copia de seguridad)",
                                r));
    // Opens the restored file, counts every main table and checks its generators before it gets
    // its name.
    auto filas = FilasRestauradas(nueva, TablasPrincipales());
    if (!filas) return Fallo("La copia " + copia.string() + " no se puede usar: " + filas.Error());
    ::chmod(nueva.c_str(), static_cast<mode_t>(ModoNuevo(carpeta, false)));
    // Synced, then moved into place without replacing a file created there meanwhile; errno says
    // which step failed.
    if (!SincronizarEnDisco(nueva, false) || !RenombrarSinReemplazar(nueva, destino))
        return Fallo("No se puede guardar la base de datos restaurada como " + destino.string() + ": " +
                     CausaSistema(errno));
    // Syncs the folder's entry for the new store; the store is already in place, so a failure is
    // not reported.
    SincronizarEnDisco(carpeta, true);
    return filas;
}

} // namespace vts
