#pragma once
// The store as the scenarios use it: a fresh file, a connected data module with the status fields
// installed, the benchmark's terminal row, and the punches the emulator generates.
#include "DModPrincipal.h"
#include "RegistroReloj.h"

#include <string>
#include <vector>

namespace vts::bench {

inline constexpr const char* kCodigoTerminalBench = "BENCH";

// The user and password every scenario connects with: ISC_USER and ISC_PASSWORD from the
// environment, as the engine's own tools take them (bench/run sets them for a store on its private
// server), else SYSDBA without a password (the embedded engine).
TParametrosConexion Conexion(const std::string& ruta);

void CrearAlmacen(const std::string& ruta);

// Connects and opens the cursors, as the program does at start-up.
void Abrir(TdmPrincipal& dm, const std::string& ruta);

// The active ANVIZ terminal reached at 127.0.0.1:`puerto`, device 1: created the first time,
// re-pointed at the new port later. Leaves tbTerminales on it and returns its ID.
int32_t TerminalBench(TdmPrincipal& dm, int puerto);

// The ID of the benchmark's terminal row (it must exist).
int32_t IdTerminalBench(TdmPrincipal& dm);

// The punch values of the `cantidad` records that `anviz-emulator --generate` holds, decoded as a
// download decodes them.
std::vector<TValoresMarcaje> MarcajesGenerados(int cantidad);

} // namespace vts::bench
