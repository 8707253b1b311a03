/*
 * Connects to an Anviz terminal and reads the values that needs. A row's connection data is copied
 * into TDatosTerminal, and its text terminal number is parsed by LeerEntero. ConectarTerminal sets
 * the communication password, registers by COM port, device path, IP or USB, and on failure asks
 * GetLastError for the cause. TBibliotecaAnviz is a virtual seam whose methods forward one-to-one
 * to the CKT_ functions, so a test subclass can script every answer. FechaHoraTerminal turns the
 * terminal's clock text into a TFechaHora.
 */
#include "ConexionTerminal.h"

#include "Diagnostico.h"

#include "AjustesImplementador.h"
#include "AnvizAtt.h"
#include "DefectosTerminal.h"
#include "Esquema.h"
#include "RepositorioTerminales.h"
#include "driver/ConfiguracionDriver.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vts {
namespace {

// A decimal integer as the terminal's texts write it: leading blanks, an optional sign, digits and
// nothing after them; anything else, or a value outside 32 bits, is no number.
bool LeerEntero(std::string_view texto, int32_t& valor) {
    // Only spaces and tabs are skipped, and only in front: " 42" reads as 42, but "42 " fails the
    // end check.
    while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t'))
        texto.remove_prefix(1);
    // std::from_chars takes a '-' but not a '+', so one '+' is removed here and "+7" reads as 7; a
    // second one ("++7") is refused below.
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    if (texto.empty() || texto.front() == '+') return false;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // from_chars reports a value beyond 32 bits as an error, and the end check refuses trailing
    // text such as "12a".
    return ec == std::errc() && fin == texto.data() + texto.size();
}

// Copy(texto, desde, cuantos) with 1-based positions: what is there of that range.
std::string_view Trozo(std::string_view texto, std::size_t desde, std::size_t cuantos) {
    // A start past the end gives an empty view: Trozo("COM", 4, 1) is empty. A count running past
    // the end is cut short by substr.
    if (desde > texto.size()) return {};
    return texto.substr(desde - 1, cuantos);
}

} // namespace

int32_t TBibliotecaAnviz::RegisterNet(int32_t n, const char* direccion) {
    return CKT_RegisterNet(n, direccion);
}
int32_t TBibliotecaAnviz::RegisterSno(int32_t n, int32_t puerto) {
    return CKT_RegisterSno(n, puerto);
}
int32_t TBibliotecaAnviz::RegisterSerial(int32_t n, const char* ruta) {
    return CKT_RegisterSerial(n, ruta);
}
void TBibliotecaAnviz::SetCommPassword(const char* usuario, const char* clave) {
    CKT_SetCommPassword(usuario, clave);
}
int32_t TBibliotecaAnviz::GetClockingRecordState(int32_t handle, int32_t* detalle, int32_t* entregados,
                                                 int32_t* anunciados) {
    return CKT_GetClockingRecordState(handle, detalle, entregados, anunciados);
}
int32_t TBibliotecaAnviz::GetDeviceClock(int32_t n, char* texto20) {
    return CKT_GetDeviceClock(n, texto20);
}
int32_t TBibliotecaAnviz::SetDeviceClock(int32_t n, const char* texto) {
    return CKT_SetDeviceClock(n, texto);
}
int32_t TBibliotecaAnviz::GetLastError(std::string& texto) {
    char buffer[512];
    // The library writes its description into this 512-byte buffer, and the string takes it up to
    // the first null character.
    const int32_t codigo = CKT_GetLastError(buffer, sizeof buffer);
    texto = buffer;
    return codigo;
}
int32_t TBibliotecaAnviz::RegisterUSB(int32_t n, int32_t reservado) {
    return CKT_RegisterUSB(n, reservado);
}
int32_t TBibliotecaAnviz::GetDeviceInfo(int32_t n, void* registro60) {
    return CKT_GetDeviceInfo(n, registro60);
}
int32_t TBibliotecaAnviz::GetClockingNewRecordEx(int32_t n, int32_t* handle) {
    return CKT_GetClockingNewRecordEx(n, handle);
}
int32_t TBibliotecaAnviz::GetClockingRecordEx(int32_t n, int32_t* handle) {
    return CKT_GetClockingRecordEx(n, handle);
}
int32_t TBibliotecaAnviz::GetClockingRecordProgress(int32_t handle, int32_t* total, int32_t* cuenta,
                                                    void** registros) {
    return CKT_GetClockingRecordProgress(handle, total, cuenta, registros);
}
void TBibliotecaAnviz::FreeMemory(void* registros) {
    CKT_FreeMemory(registros);
}
int32_t TBibliotecaAnviz::ClearClockingRecord(int32_t n, int32_t tipo, int32_t reservado) {
    return CKT_ClearClockingRecord(n, tipo, reservado);
}
void TBibliotecaAnviz::Disconnect() {
    CKT_Disconnect();
}

TBibliotecaAnviz& BibliotecaAnviz() {
    // Built on first use and shared by every caller that passes no library of its own.
    static TBibliotecaAnviz real;
    return real;
}

TDesconexionAlSalir::~TDesconexionAlSalir() {
    // A second exception during unwinding would end the program, so a throwing Disconnect is only
    // logged.
    try {
        biblioteca_.Disconnect();
    } catch (...) {
        // Nothing more can be done about a failing disconnect than saying so.
        diag::Aviso("terminal", "disconnecting: " + diag::TextoExcepcionActual());
    }
}

TDatosTerminal TDatosTerminal::De(const TTablaCursor& tb) {
    // The credential is left empty here; callers that sign in, such as ProbarConexion and the full
    // download, assign it afterwards.
    return De(LeerConfiguracionFila(tb));
}

TDatosTerminal TDatosTerminal::De(const TConfiguracionTerminal& c) {
    TDatosTerminal d;
    d.id = c.id;
    d.tipoTerminal = c.tipoTerminal;
    d.idTerminal = c.idTerminal;
    d.tipoConexion = c.tipoConexion;
    d.direccionConexion = c.direccionConexion;
    return d;
}

int32_t TDatosTerminal::Numero() const {
    return NumeroTerminal(idTerminal);
}

int32_t NumeroTerminal(const std::string& idTerminal) {
    int32_t n = 0;
    // Text that is not a number gives 0, so "abc" and "0" give the same terminal number.
    return LeerEntero(idTerminal, n) ? n : 0;
}

bool EsNumeroTerminalValido(const std::string& texto) {
    int32_t n = 0;
    // Stricter than LeerEntero, which accepts blanks and a sign: " 5" and "+5" are invalid here,
    // though NumeroTerminal reads both as 5.
    const bool digitos = !texto.empty() &&
                         std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
    // LeerEntero still matters for all-digit text too long for 32 bits, which it refuses instead
    // of wrapping.
    return digitos && LeerEntero(texto, n) && n >= 0 && n <= kNumeroTerminalMaximo;
}

namespace {

std::string Conectar(const TDatosTerminal& t, TBibliotecaAnviz& biblioteca) {
    const int32_t n = t.Numero();
    const std::string& direccion = t.direccionConexion;
    if (t.tipoConexion == kConexionCOM) {
        if (!direccion.empty() && direccion.front() == '/') {
            // RegisterSerial and RegisterSno answer zero on failure; any other value counts as
            // connected.
            if (!biblioteca.RegisterSerial(n, direccion.c_str()))
                return "ERROR AL CONECTAR POR EL PUERTO " + direccion;
            return {};
        }
        // Only the fourth character names the port: COM1..COM8 are the ports there are.
        const std::string_view digito = Trozo(direccion, 4, 1);
        const int32_t puerto =
            digito.size() == 1 && digito[0] >= '0' && digito[0] <= '9' ? digito[0] - '0' : 1;
        if (!biblioteca.RegisterSno(n, puerto)) return "ERROR AL CONECTAR POR EL PUERTO " + direccion;
    } else if (t.tipoConexion == kConexionIP) {
        const int32_t r = biblioteca.RegisterNet(n, direccion.c_str());
        // RegisterNet has two failure answers. -1 gives the plain IP message, and 0 adds that
        // another program may hold port 5010. Any other value is success.
        if (r == -1) return "ERROR AL CONECTAR A LA IP " + direccion;
        if (r == 0)
            return "ERROR AL CONECTAR A LA IP " + direccion +
                   ". PUEDE HABER OTROS PROGRAMAS USANDO EL PUERTO 5010";
    } else if (t.tipoConexion == kConexionUSB) {
        if (biblioteca.RegisterUSB(n, 0) == 0) return "ERROR AL CONECTAR POR USB";
    }
    return {};
}

bool TipoConocido(const std::string& tipo) {
    return tipo == kConexionCOM || tipo == kConexionIP || tipo == kConexionUSB;
}

} // namespace

const char* DescripcionFalloConexion(int32_t codigo) {
    switch (codigo) {
    case CKT_ERROR_DIRECCION:
        return "dirección no válida";
    case CKT_ERROR_HOST_DESCONOCIDO:
        return "nombre de equipo desconocido";
    case CKT_ERROR_CONEXION_RECHAZADA:
        return "conexión rechazada";
    case CKT_ERROR_TIEMPO_CONEXION:
        return "tiempo de espera agotado";
    case CKT_ERROR_INALCANZABLE:
        return "equipo inalcanzable";
    case CKT_ERROR_SIN_RESPUESTA:
        return "el terminal no responde";
    case CKT_ERROR_IDENTIFICACION:
        return "clave de comunicación rechazada";
    case CKT_ERROR_REQUIERE_CLAVE:
        return "el terminal exige clave de comunicación";
    case CKT_ERROR_DISPOSITIVO_NO_EXISTE:
        return "el dispositivo no existe";
    case CKT_ERROR_PERMISO:
        return "sin permiso sobre el dispositivo";
    case CKT_ERROR_NO_ES_SERIE:
        return "no es una línea serie";
    // An empty text is what ConectarTerminal takes as nothing to add in brackets.
    default:
        return "";
    }
}

std::string ConectarTerminal(const TDatosTerminal& t, TBibliotecaAnviz& biblioteca, std::string* causa) {
    // Cleared first, so a successful connection leaves no cause from an earlier call.
    if (causa) causa->clear();
    // Nothing to connect returns the same empty text as success; ProbarConexion tells them apart
    // with EsAnviz.
    if (!t.EsAnviz() || !TipoConocido(t.tipoConexion)) return {};
    // Set on every connection, so that a password never carries over to another terminal.
    biblioteca.SetCommPassword(t.credencial.usuario.c_str(), t.credencial.clave.c_str());
    std::string error = Conectar(t, biblioteca);
    if (error.empty()) return error;
    std::string texto;
    const int32_t codigo = biblioteca.GetLastError(texto);
    if (causa) *causa = texto;
    // A refused password replaces the connection text entirely, with no port or address and no
    // bracketed cause.
    if (codigo == CKT_ERROR_IDENTIFICACION) return kClaveComunicacionRechazada;
    // For example, a COM2 time-out reads "ERROR AL CONECTAR POR EL PUERTO COM2 (tiempo de espera
    // agotado)".
    if (const std::string descripcion = DescripcionFalloConexion(codigo); !descripcion.empty())
        error += " (" + descripcion + ")";
    return error;
}

TFechaHora FechaHoraTerminal(const std::string& texto) {
    std::string s;
    s.reserve(texto.size());
    // Dropping every ':', '-' and '/' turns "yyyy-mm-dd hh:nn:ss" into "yyyymmdd hhnnss", so the
    // same positions serve dashes and slashes.
    for (char c : texto)
        if (c != ':' && c != '-' && c != '/') s += c;
    // What is left is normally "yyyymmdd hhnnss": the date from 1 to 8, the time after the
    // separating character, each part read on its own.
    const std::string_view resto(s);
    TFechaHora fecha, hora;
    int32_t anio = 0, mes = 0, dia = 0;
    // A part that does not read, or three that CodificarFecha rejects, zeroes the whole date, not
    // just that part.
    if (!LeerEntero(Trozo(resto, 1, 4), anio) || !LeerEntero(Trozo(resto, 5, 2), mes) ||
        !LeerEntero(Trozo(resto, 7, 2), dia) || !TFechaHora::CodificarFecha(anio, mes, dia, fecha))
        fecha = TFechaHora();
    // Position 9 holds the separator. The time starts at 10, and asking for 8 characters simply
    // takes the 6 that are there.
    const std::string_view tiempo = Trozo(resto, 10, 8);
    int32_t h = 0, m = 0, seg = 0;
    if (!LeerEntero(Trozo(tiempo, 1, 2), h) || !LeerEntero(Trozo(tiempo, 3, 2), m) ||
        !LeerEntero(Trozo(tiempo, 5, 2), seg) || !TFechaHora::CodificarHora(h, m, seg, 0, hora))
        hora = TFechaHora();
    // The two day counts are added, so a readable time survives an unreadable date and the other
    // way round.
    return TFechaHora(fecha.Dias() + hora.Dias());
}

void ConfigurarDriver(const TAjustesImplementador& ajustes) {
    // The settings' names map onto the driver's: baudiosSerie becomes baudios, and the two ms
    // fields become the connection and answer time-outs.
    anviz::TConfiguracionDriver c;
    c.puertosCOM = ajustes.puertosCOM;
    c.puertoUSB = ajustes.puertoUSB;
    c.baudios = ajustes.baudiosSerie;
    c.msConexion = ajustes.msConexionTerminal;
    c.msRespuesta = ajustes.msRespuestaTerminal;
    anviz::ConfigurarDriver(c);
}

} // namespace vts
