#pragma once
// The store's names in one place: tables, columns, generators and the 'S'/'N' flags, so that a
// renamed column is one edit and a misspelt one does not compile.
#include "TablaCursor.h"
#include "TextoUtf8.h"
#include "Valor.h"

namespace vts {

namespace tabla {
inline constexpr const char* kTerminales = "TERMINALES";
inline constexpr const char* kTiposTerminales = "TIPOS_TERMINALES";
inline constexpr const char* kMarcajes = "MARCAJES";
inline constexpr const char* kConfiguracion = "CONFIGURACION";
// The refused counts' changes (ID_TERMINAL, DELTA), written by the triggers of MARCAJES and TERMINALES.
inline constexpr const char* kConteoRechazos = "CONTEO_RECHAZOS";
} // namespace tabla

namespace generador {
inline constexpr const char* kTerminales = "GEN_TERMINALES";
inline constexpr const char* kMarcajes = "GEN_MARCAJES";
} // namespace generador

// MARCAJES's unique key over (ID_TERMINAL, PERSON_ID, FECHA_HORA, COPIA): the engine names it when it
// refuses a second copy of a punch.
inline constexpr const char* kRestriccionMarcajeUnico = "UQ_MARCAJES_MARCAJE";

namespace col {
// Shared by TERMINALES and MARCAJES (their keys)
inline constexpr const char* kId = "ID";
// TERMINALES
inline constexpr const char* kCodTerminalVelTiempo = "COD_TERMINAL_VELTIEMPO";
inline constexpr const char* kDescripcion = "DESCRIPCION";
inline constexpr const char* kActivo = "ACTIVO";
inline constexpr const char* kTipoTerminal = "TIPO_TERMINAL";
inline constexpr const char* kTipoConexion = "TIPO_CONEXION";
inline constexpr const char* kIdTerminal = "ID_TERMINAL"; // also MARCAJES: TERMINALES.ID of the punch
inline constexpr const char* kDireccionConexion = "DIRECCION_CONEXION";
inline constexpr const char* kFechaHoraUltimaDescarga = "FECHA_HORA_ULTIMA_DESCARGA";
inline constexpr const char* kNumMarcajesUltimaDescarga = "NUM_MARCAJES_ULTIMA_DESCARGA";
inline constexpr const char* kMensajeErrorUltimaDescarga = "MENSAJE_ERROR_ULTIMA_DESCARGA";
inline constexpr const char* kFechaHoraUltimoEnvio = "FECHA_HORA_ULTIMO_ENVIO";
inline constexpr const char* kNumMarcajesUltimoEnvio = "NUM_MARCAJES_ULTIMO_ENVIO";
inline constexpr const char* kMensajeErrorUltimoEnvio = "MENSAJE_ERROR_ULTIMO_ENVIO";
// TIPOS_TERMINALES and CONFIGURACION
inline constexpr const char* kCodigo = "CODIGO";
inline constexpr const char* kNombre = "NOMBRE";
inline constexpr const char* kValor = "VALOR";
// MARCAJES
inline constexpr const char* kPersonId = "PERSON_ID";
inline constexpr const char* kFechaHora = "FECHA_HORA";
inline constexpr const char* kFechaHoraEnviado = "FECHA_HORA_ENVIADO";
inline constexpr const char* kMensajeErrorEnvio = "MENSAJE_ERROR_ENVIO";
inline constexpr const char* kTipoIncidencia = "TIPO_INCIDENCIA";
inline constexpr const char* kCopia = "COPIA"; // 0, except for copies stored before the unique key
// CONTEO_RECHAZOS (with ID_TERMINAL): +1 or -1, a change of the terminal's refused count
inline constexpr const char* kDelta = "DELTA";
} // namespace col

// TIPO_CONEXION's values.
inline constexpr const char* kConexionIP = "IP";
inline constexpr const char* kConexionCOM = "COM";
inline constexpr const char* kConexionUSB = "USB";

// Width of the terminal row's message columns (MENSAJE_ERROR_ULTIMA_DESCARGA, _ULTIMO_ENVIO).
inline constexpr std::size_t kAnchoMensajeTerminal = 100;

// Yes/no columns hold 'S' or 'N'; anything but 'S' reads as no. A query (unlike a table cursor)
// hands CHAR values over with the engine's padding blanks.
inline constexpr const char* kSi = "S";
inline constexpr const char* kNo = "N";
inline bool Bandera(const TValor& v) {
    return utf8::SinBlancosFinales(v.Texto()) == kSi;
}
inline TValor ValorBandera(bool si) {
    return TValor(si ? kSi : kNo);
}

// ACTIVO of the cursor's current row (or its pending edit).
inline bool TerminalActivo(const TTablaCursor& tbTerminales) {
    return Bandera(tbTerminales.Campo(col::kActivo));
}

} // namespace vts
