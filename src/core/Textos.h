#pragma once
// Texts the operator reads, shared by the desktop program and the CLI: one place each.
namespace vts::textos {

inline constexpr const char* kDebeSeleccionarTerminal = "Debe seleccionar un terminal";
inline constexpr const char* kTerminalNoActivo = "El terminal no está activo";
inline constexpr const char* kSincronizacionEnOtroProceso =
    "Hay una sincronización en curso en otro proceso. Inténtelo de nuevo cuando termine.";
inline constexpr const char* kPreguntaReintento =
    "¿Quieres reintentar el envío de todos estos marcajes con error de este terminal?";

} // namespace vts::textos
