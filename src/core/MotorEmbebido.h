#pragma once
// The embedded database engine's environment. The engine reads its root directory (whose
// firebird.conf chooses the engine mode) from FIREBIRD and its lock directory from FIREBIRD_LOCK
// once, at its first use in the process. Every process that opens one store file directly must
// use the same mode and the same lock directory, so both are decided here from the installation
// and the store's location, before the first connection. Values already in the environment win.
#include <filesystem>
#include <string>

namespace vts {

struct TAjustesImplementador;

struct TEntornoMotor {
    std::filesystem::path raiz;     // empty: the engine's own default
    std::filesystem::path bloqueos; // empty: the engine's own default (a store served remotely)
};

// "host:/path": a store reached through a Firebird server, not a file.
bool EsAlmacenRemoto(const std::string& ruta);

// The installation's engine root: "firebird" beside the executable (portable folder), or
// ../lib/veltiemposync/firebird from it (the package, the build tree), the first that holds a
// firebird.conf; empty when there is none.
std::filesystem::path RaizMotorInstalacion();

// The settings' values, else the installation's root and "firebird-lock" beside the store.
TEntornoMotor EntornoMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen);

// Sets FIREBIRD and FIREBIRD_LOCK when they are not set yet and creates the lock directory
// (group-writable, so that the service and its administrators share it).
void PrepararMotor(const TAjustesImplementador& ajustes, const std::filesystem::path& almacen);

} // namespace vts
