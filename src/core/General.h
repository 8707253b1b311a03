#pragma once
// The data-access operations every subsystem uses, the quoting rule and the settings store.
#include "Resultado.h"
#include "Valor.h"

#include <optional>
#include <string>

namespace vts {

class TdmPrincipal;

// The quoting rule: the text between single quotes, each single quote inside it doubled.
std::string Entrecomillar(const std::string& texto);

void EjecutarSQL(TdmPrincipal& dm, const std::string& sentencia);
// The engine's expression for the next value of a generator, for an insert that takes its key itself.
[[nodiscard]] std::string ExpresionSiguienteId(const std::string& generador);
// First row of the result; one null per column when there is no row.
[[nodiscard]] TFila ConsultarFila(TdmPrincipal& dm, const std::string& sentencia);
// First column of the first row as text; empty for null or no row.
[[nodiscard]] std::string ConsultarValor(TdmPrincipal& dm, const std::string& sentencia);

// Settings in CONFIGURACION. The text of a setting as stored (a null value reads as ""), except the
// company control code, which is opened; `defecto` when there is no such row (a stored empty value
// is not replaced by it).
[[nodiscard]] std::string LeerConfiguracion(TdmPrincipal& dm, const std::string& clave,
                                            const std::string& defecto);
// Whether the setting has a row (whatever its value).
[[nodiscard]] bool HayConfiguracion(TdmPrincipal& dm, const std::string& clave);
// Removes the setting's row, if there is one.
void BorrarConfiguracion(TdmPrincipal& dm, const std::string& clave);
// Replaces the row; delete and insert commit together, so a failed insert keeps the old value.
// A value that ValidarConfiguracion refuses is not stored: std::invalid_argument with its text.
void GuardarConfiguracion(TdmPrincipal& dm, const std::string& clave, const std::string& valor);

// Whether `valor` may be stored under `clave`; if not, the operator's text naming the setting and
// the accepted form. Only the service's base address is checked here.
TResultado<void> ValidarConfiguracion(const std::string& clave, const std::string& valor);

// Keys of the settings store.
inline constexpr const char* kPeriodoActualizacion = "PERIODO_ACTUALIZACION_MIN";
inline constexpr const char* kURLBaseWS = "URL_VELTIEMPO_BASE_WS";
inline constexpr const char* kCompanyId = "companyId";
inline constexpr const char* kCompanyCtrl = "companyCtrl";
inline constexpr const char* kFechaUltimaComprobacionVersion = "FECHA_ULTIMA_COMPROBACION_VERSION";

} // namespace vts
