#pragma once
// Backups of the store in the engine's backup format (gbak), made while other programs keep the
// store open, each one checked by restoring it into a throw-away file before it counts, and the
// restore of a backup into a new store.
//
// The engine's own gbak runs as a child process with the store's engine root and lock directory
// (never the engine inside this process: its restore path did not always end cleanly). The
// database password goes to it in the environment (ISC_PASSWORD), never on its command line.
#include "Resultado.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vts {

class TdmPrincipal;

// Settings in CONFIGURACION.
inline constexpr const char* kCopiasCarpeta = "COPIAS_CARPETA";        // absolute folder; empty: default
inline constexpr const char* kCopiasConservar = "COPIAS_CONSERVAR";    // good backups kept
inline constexpr const char* kFechaUltimaCopia = "FECHA_ULTIMA_COPIA"; // UTC, 2026-12-16T08:05:10Z
inline constexpr int kCopiasConservarPorDefecto = 7;
inline constexpr int kCopiasConservarMaximo = 1000;
inline constexpr const char* kNombreCarpetaCopias = "copias";

// Empty when `valor` is acceptable for the backup setting `clave` (any other key is accepted),
// else the refusal naming the setting and the accepted form.
std::string ValidarAjusteCopias(const std::string& clave, const std::string& valor);

// The tables whose rows a verification compares (and that a restored store must hold).
const std::vector<std::string>& TablasPrincipales();

// How to reach the store and the engine: the store as the settings name it (a file or a server
// address), the database user and password, the engine root and the store's lock directory (empty
// for a store on a server).
struct TOrigenCopia {
    std::string almacen;
    std::string usuario = "SYSDBA";
    std::string clave;
    std::filesystem::path raizMotor;
    std::filesystem::path bloqueos;
};

struct TCopiaHecha {
    std::filesystem::path fichero;
    // Rows per table in the backup's snapshot, each equal to the rows found in its restored copy.
    std::map<std::string, int64_t> filas;
    std::vector<std::filesystem::path> borradas; // older backups removed to keep the setting's number
};

// The folder of backups for `almacen` when the setting is empty: "copias" beside a store file;
// empty for a store on a server (the setting is required there).
std::filesystem::path CarpetaCopiasPorDefecto(const std::string& almacen);

// "VelTiempoSync-20261216T080510Z.fbk": the store's name and the UTC time, sortable by name.
std::string NombreCopia(const std::string& almacen, std::time_t momento);

// Makes a backup of the store: to `fichero` when given (never replacing an existing file), else
// under NombreCopia in `carpeta` (made when missing), keeping the newest `conservar` backups of
// that name there. The backup is written under a temporary name, restored into a throw-away
// store whose row counts must equal those the backup wrote, synced, and only then renamed into
// place; any failure removes what it made and leaves earlier backups alone. One backup at a time
// per folder.
TResultado<TCopiaHecha> HacerCopia(const TOrigenCopia& origen, const std::filesystem::path& carpeta,
                                   const std::optional<std::filesystem::path>& fichero, int conservar,
                                   std::time_t momento);

// Restores `copia` into the new store file `destino`, which must not exist: restored beside it
// under a temporary name, checked (the main tables are there), then renamed into place without
// ever replacing a file. The value: rows per main table of the restored store.
TResultado<std::map<std::string, int64_t>> RestaurarCopia(const TOrigenCopia& motor,
                                                          const std::filesystem::path& copia,
                                                          const std::filesystem::path& destino);

// The time of the last good backup, kept in the store for every program to read.
void GuardarFechaUltimaCopia(TdmPrincipal& dm, std::time_t momento);
// nullopt when no backup has been recorded (or the value is unreadable).
std::optional<std::time_t> LeerFechaUltimaCopia(TdmPrincipal& dm);

// "2026-12-16T08:05:10Z" and back (nullopt for any other text).
std::string TextoMomentoUTC(std::time_t momento);
std::optional<std::time_t> LeerMomentoUTC(const std::string& texto);

} // namespace vts
