#pragma once
// Per-terminal values kept in the settings store (CONFIGURACION), keyed by the terminal row's ID,
// because the terminal table's columns are fixed: the communication password (protected at rest as
// the company control code is) and the clock drift measured at the latest download.
#include "ConexionTerminal.h"
#include "Reloj.h"
#include "Resultado.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vts {

class TdmPrincipal;

// "TERMINAL_<ID>_CLAVE": "user:password", protected.
std::string ClaveCredencialTerminal(int32_t idTerminal);
// "TERMINAL_<ID>_DERIVA_S": seconds the terminal's clock runs ahead of this machine's (negative:
// behind), plain text.
std::string ClaveDerivaReloj(int32_t idTerminal);
// Drift in seconds beyond which a download reports the terminal's clock in the log.
inline constexpr const char* kUmbralDerivaReloj = "UMBRAL_DERIVA_RELOJ_S";
inline constexpr long kUmbralDerivaRelojPorDefecto = 120;

inline constexpr const char* kClaveComunicacionIlegible =
    "ERROR AL CONECTAR: NO SE PUEDE LEER LA CLAVE DE COMUNICACIÓN GUARDADA DEL TERMINAL";
// An empty credential when none is stored; a failure (kClaveComunicacionIlegible) when one is stored
// but cannot be opened (the key file is missing or another), so that the caller never connects
// without it.
[[nodiscard]] TResultado<TCredencialTerminal> LeerCredencialTerminal(TdmPrincipal& dm, int32_t idTerminal);
// An empty password removes the stored credential.
void GuardarCredencialTerminal(TdmPrincipal& dm, int32_t idTerminal, const TCredencialTerminal& credencial);
// "user:password" (text before the first colon is the user) or a bare password.
TCredencialTerminal LeerTextoCredencial(const std::string& texto);

[[nodiscard]] std::optional<long> LeerDerivaReloj(TdmPrincipal& dm, int32_t idTerminal);
[[nodiscard]] long UmbralDerivaReloj(TdmPrincipal& dm);

// Reads the connected terminal's clock and stores its drift against `reloj`; nullopt, with nothing
// stored, when the clock cannot be read. `horaTerminal` receives the terminal's time text.
std::optional<long> MedirDerivaReloj(TdmPrincipal& dm, TBibliotecaAnviz& biblioteca,
                                     const TDatosTerminal& terminal, const TReloj& reloj,
                                     std::string* horaTerminal = nullptr);

} // namespace vts
