#pragma once
// The embedded database engine's environment. The engine reads its root directory (whose
// firebird.conf chooses the engine mode) from FIREBIRD and its lock directory from FIREBIRD_LOCK
// once, at its first use in the process. Every process that opens one store file directly must use
// the same lock directory: two processes in Classic mode with different lock directories do not
// see each other's locks and damage the store.
//
// So the lock directory belongs to the store, not to whoever opens it: the first program that
// opens a store records the directory it uses in a small file beside the store's real path
// ("<store>.bloqueos"), and every later one follows that record. The settings
// (Motor/DirectorioBloqueos) and the environment (FIREBIRD_LOCK) only choose the directory of a
// store that has no record yet; when one of them names another directory than the store's, the
// program refuses to open the store and says why. A process keeps the lock directory of the first
// store it opens (the engine reads it once), so it refuses a later store recorded elsewhere too.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vts {

struct TAjustesImplementador;

// A store this process may not open with the engine's settings in force: the text is the
// operator's, naming the store and what to do.
class TErrorMotor : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TEntornoMotor {
    std::filesystem::path raiz;     // empty: the engine's own default
    std::filesystem::path bloqueos; // empty: none (a store served remotely)
};

// A store reached through a Firebird server, not a file: each of the engine's connection strings
// for one, "host:/path", "host/port:/path" (or a service name for the port), "[IPv6]:/path",
// "inet://host:port//path" (and inet4, inet6, wnet, xnet), with "localhost" as any host. A path
// whose first component holds a colon ("./a:b", "/srv/a:b") stays a file.
bool EsAlmacenRemoto(const std::string& ruta);

// The installation's engine root: "firebird" beside the executable (portable folder), or
// ../lib/veltiemposync/firebird from it (the package, the build tree), the first that holds a
// firebird.conf; empty when there is none.
std::filesystem::path RaizMotorInstalacion();

// What the settings choose for a store without a record: their values, else the installation's
// root and "firebird-lock" beside the store.
TEntornoMotor EntornoMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen);

// The store's real path (absolute, links resolved): one name for every way of naming it.
std::filesystem::path RutaReal(const std::filesystem::path& almacen);
// The record beside the store's real path that names its lock directory.
std::filesystem::path FicheroRegistroBloqueos(const std::filesystem::path& almacen);
// The lock directory the store's record names; nullopt without a record. Throws TErrorMotor when
// the record cannot be read or is empty.
std::optional<std::filesystem::path> BloqueosRegistrados(const std::filesystem::path& almacen);

// Decides the engine's root and lock directory for `almacen` (see above), records the lock
// directory beside an existing store that has none, creates the directory when it is missing, and
// sets FIREBIRD and FIREBIRD_LOCK for the engine. Throws TErrorMotor when the store may not be
// opened by this process. Called before the first connection to the store.
void PrepararMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen);

// The lock directory of `almacen` for this process: its record, else the one in force, else the
// default beside it; empty for a store served remotely.
std::filesystem::path DirectorioBloqueos(const std::filesystem::path& almacen);

// A program of the engine's tools run on a store with the store's engine root and lock directory.
struct TOrdenMotor {
    std::string programa;                                     // looked up in PATH
    std::vector<std::string> argumentos;                      // argv[1..]
    std::vector<std::pair<std::string, std::string>> entorno; // set for the program
    std::vector<std::string> sinEntorno;                      // removed for the program
};

// The engine's SQL shell (isql-fb) on `almacen` as the settings' database user, with `extra`
// arguments before the store. The password, when the settings hold one, goes in the environment
// (ISC_PASSWORD), never on the command line. PrepararMotor must have run for the store.
TOrdenMotor OrdenShellSql(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen,
                          const std::vector<std::string>& extra);
// The environment assignments the engine's tools need for `almacen` (FIREBIRD, FIREBIRD_LOCK), as
// lines "export NAME='value'" for a POSIX shell.
std::string EntornoParaShell(const std::filesystem::path& almacen);
// Replaces this process with the program; returns only on failure, with errno's text.
std::string EjecutarOrdenMotor(const TOrdenMotor& orden);

// A system error number in the operator's words ("permiso denegado", "el sistema de ficheros es de
// sólo lectura", ...), or the system's own text for the rare ones.
std::string CausaSistema(int numeroError);

// Files and directories the program creates beside a store: in a directory with the set-group-ID
// bit (the package's shared layout, where the service and its group's members work on one store)
// they are made group-writable explicitly, whatever the umask of whoever creates them; elsewhere
// the creator's umask holds. The mode a new file or directory (`directorio` true) gets in `padre`.
unsigned ModoNuevo(const std::filesystem::path& padre, bool directorio);

} // namespace vts
