/*
 * Implements the single terminal driver. Each public method takes cerrojo_, checks that the
 * requested terminal number is the connected one, runs one command through the session and stores
 * the outcome as a CKT_ERROR_ code and text for UltimoError. Every way of connecting first drops
 * the previous session. It keeps the new session only once the terminal has answered a basic-info
 * read, after signing in when a password is set. Only one download exists at a time, under a
 * rolling handle, and the count and verdict of a new-records download decide what BorrarMarcas may
 * clear.
 */
#include "DriverAnviz.h"

#include "AnvizAtt.h"
#include "ComandosAnviz.h"
#include "ConfiguracionDriver.h"
#include "protocol/TransporteTramas.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vts::anviz {

namespace {

constexpr std::uint16_t kPuertoTcp = 5010;
constexpr std::size_t kTamInfoDispositivo = CKT_TAM_INFO_DISPOSITIVO;

std::string Destino(const TResultadoConexion& c) {
    return c.host + ":" + std::to_string(c.puerto);
}

} // namespace

// Function-local static, so the one driver is built on first use and its initialisation is
// thread-safe.
TDriverAnviz& Driver() {
    static TDriverAnviz driver;
    return driver;
}

// Runs with cerrojo_ held. It destroys the session with its transport and forgets the download and
// the new-records bookkeeping, so a BorrarMarcas after reconnecting takes the branch that clears
// without a count.
void TDriverAnviz::Cerrar() {
    sesion_.reset();
    descarga_.reset();
    descargaNuevosIniciada_ = false;
    nuevosEntregados_ = 0;
    borradoVetado_ = false;
}

// Returns the session only when it exists, its link has not dropped and n is the connected
// terminal. Otherwise it records CKT_ERROR_SIN_CONEXION, and the text names the wrong number when
// a live session belongs to another terminal.
TSesionAnviz* TDriverAnviz::Sesion(std::int32_t n) {
    if (sesion_ && !sesion_->Caida() && n == numero_) return sesion_.get();
    Error(CKT_ERROR_SIN_CONEXION, sesion_ && n != numero_
                                      ? "terminal number " + std::to_string(n) + " is not the connected one"
                                      : "no connection to the terminal");
    return nullptr;
}

void TDriverAnviz::Error(std::int32_t codigo, std::string texto) {
    ultimoError_ = codigo;
    textoError_ = std::move(texto);
}

// Correcto clears the stored error, which is why callers pass every outcome through here.
// TramaDanada, RespuestaInvalida and FormatoNoSoportado all share the default text.
void TDriverAnviz::ErrorComando(EResultadoComando r) {
    switch (r) {
    case EResultadoComando::Correcto:
        Error(CKT_ERROR_NINGUNO, {});
        break;
    case EResultadoComando::SinRespuesta:
        Error(CKT_ERROR_SIN_RESPUESTA, "no answer from terminal number " + std::to_string(numero_));
        break;
    case EResultadoComando::EnlaceCaido:
        Error(CKT_ERROR_SIN_CONEXION, "the link to the terminal dropped");
        break;
    case EResultadoComando::ErrorTerminal:
        Error(CKT_ERROR_OTRO, "the terminal refused the command");
        break;
    default:
        Error(CKT_ERROR_OTRO, "the terminal's answer was damaged or did not fit the command");
        break;
    }
}

// Confirms that a terminal with id `n` answers on the new link (signed in first when a credential
// is set) before it becomes the connection.
bool TDriverAnviz::Registrar(std::int32_t n, std::unique_ptr<TTransporte> transporte, int msRespuesta) {
    // The session stays local until both checks pass. Because the caller already ran Cerrar, a
    // failed registration leaves no connection at all.
    auto sesion =
        std::make_unique<TSesionAnviz>(std::move(transporte), static_cast<std::uint32_t>(n), msRespuesta);
    // Set before any command, so the SinRespuesta text in ErrorComando names this terminal.
    numero_ = n;
    const bool conClave = !clave_.empty();
    if (conClave) {
        const auto r = Identificarse(*sesion, usuario_, clave_);
        // A refused sign-in means a bad credential and gets its own code, apart from link or frame
        // failures.
        if (r == EResultadoComando::ErrorTerminal) {
            Error(CKT_ERROR_IDENTIFICACION,
                  "terminal number " + std::to_string(n) + " refused the sign-in (communication password)");
            return false;
        }
        if (r != EResultadoComando::Correcto) {
            ErrorComando(r);
            return false;
        }
    }
    std::string firmware;
    const auto r = LeerInfoBasica(*sesion, firmware);
    // Without a password, a refused info read hints that one is needed. With a password, a refusal
    // falls to the generic text.
    if (r == EResultadoComando::ErrorTerminal && !conClave) {
        Error(CKT_ERROR_REQUIERE_CLAVE, "terminal number " + std::to_string(n) +
                                            " refused the command; it may need a communication password");
        return false;
    }
    if (r != EResultadoComando::Correcto) {
        ErrorComando(r);
        return false;
    }
    sesion_ = std::move(sesion);
    Error(CKT_ERROR_NINGUNO, {});
    return true;
}

std::int32_t TDriverAnviz::RegistrarRed(std::int32_t n, const char* direccion) {
    // Copied once, so the timeouts used for this connection all come from the same configuration.
    const TConfiguracionDriver cfg = ConfiguracionActual();
    const std::lock_guard bloqueo(cerrojo_);
    // The old link is dropped even when the new address then turns out unusable.
    Cerrar();
    if (!direccion) {
        Error(CKT_ERROR_DIRECCION, "no address");
        return -1;
    }
    TResultadoConexion c = ConectarTcp(direccion, kPuertoTcp, cfg.msConexion);
    // Returns 1 when the terminal registered and 0 only for a local resource shortage. Every other
    // failure, including a failed registration, returns -1; the serial paths use 0 for failures
    // instead.
    switch (c.fallo) {
    case EFalloConexion::Ninguno:
        return Registrar(n, std::move(c.transporte), cfg.msRespuesta) ? 1 : -1;
    case EFalloConexion::Local:
        Error(CKT_ERROR_LOCAL, "no free socket or local port on this machine");
        return 0;
    case EFalloConexion::Direccion:
        Error(CKT_ERROR_DIRECCION, "malformed address '" + std::string(direccion) + "'");
        break;
    case EFalloConexion::HostDesconocido:
        Error(CKT_ERROR_HOST_DESCONOCIDO, "host name not found: " + c.host);
        break;
    case EFalloConexion::Rechazada:
        Error(CKT_ERROR_CONEXION_RECHAZADA, "connection refused by " + Destino(c));
        break;
    case EFalloConexion::TiempoAgotado:
        Error(CKT_ERROR_TIEMPO_CONEXION, "connection to " + Destino(c) + " timed out");
        break;
    case EFalloConexion::Inalcanzable:
        Error(CKT_ERROR_INALCANZABLE, Destino(c) + " is unreachable");
        break;
    case EFalloConexion::Otro:
        Error(CKT_ERROR_OTRO, "could not connect to " + Destino(c));
        break;
    }
    return -1;
}

std::int32_t TDriverAnviz::RegistrarSerie(std::int32_t n, const std::string& ruta) {
    const TConfiguracionDriver cfg = ConfiguracionActual();
    const std::lock_guard bloqueo(cerrojo_);
    Cerrar();
    int error = 0;
    auto transporte = AbrirSerie(ruta, cfg.baudios, &error);
    if (!transporte) {
        // errno values are grouped into three causes; anything else keeps the strerror text.
        switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            Error(CKT_ERROR_DISPOSITIVO_NO_EXISTE, "serial device " + ruta + " does not exist");
            break;
        case EACCES:
        case EPERM:
            Error(CKT_ERROR_PERMISO, "permission denied on serial device " + ruta);
            break;
        case ENOTTY:
            Error(CKT_ERROR_NO_ES_SERIE, ruta + " is not a serial line");
            break;
        default:
            Error(CKT_ERROR_OTRO, "serial device " + ruta + ": " + std::strerror(error));
            break;
        }
        return 0;
    }
    return Registrar(n, std::move(transporte), cfg.msRespuesta) ? 1 : 0;
}

std::int32_t TDriverAnviz::RegistrarCom(std::int32_t n, std::int32_t puerto) {
    // Ports are 1 through the size of the configured list, and COMk maps to puertosCOM[k-1], so
    // COM3 reads index 2. A bad number still closes the connection under the lock, like any other
    // registration attempt.
    if (puerto < 1 || puerto > static_cast<std::int32_t>(TConfiguracionDriver{}.puertosCOM.size())) {
        const std::lock_guard bloqueo(cerrojo_);
        Cerrar();
        Error(CKT_ERROR_DIRECCION, "COM" + std::to_string(puerto) + " is not a known port");
        return 0;
    }
    return RegistrarSerie(n, ConfiguracionActual().puertosCOM[static_cast<std::size_t>(puerto - 1)]);
}

std::int32_t TDriverAnviz::RegistrarUsb(std::int32_t n) {
    return RegistrarSerie(n, ConfiguracionActual().puertoUSB);
}

// Only affects the next registration; a session already open is not signed in again.
void TDriverAnviz::FijarCredencial(std::string usuario, std::string clave) {
    const std::lock_guard bloqueo(cerrojo_);
    usuario_ = std::move(usuario);
    clave_ = std::move(clave);
}

std::int32_t TDriverAnviz::InfoDispositivo(std::int32_t n, void* registro60) {
    const std::lock_guard bloqueo(cerrojo_);
    TSesionAnviz* sesion = Sesion(n);
    if (!sesion) return 0;
    std::string firmware;
    const auto r = LeerInfoBasica(*sesion, firmware);
    ErrorComando(r);
    if (r != EResultadoComando::Correcto) return 0;
    // With a null buffer the info read still runs and only the result is returned. The buffer is
    // zeroed and at most kTamInfoDispositivo-1 bytes are copied, so it always ends with a NUL.
    if (registro60) {
        auto* destino = static_cast<std::uint8_t*>(registro60);
        std::memset(destino, 0, kTamInfoDispositivo);
        std::memcpy(destino, firmware.data(), std::min(firmware.size(), kTamInfoDispositivo - 1));
    }
    return 1;
}

std::int32_t TDriverAnviz::IniciarDescarga(std::int32_t n, std::int32_t* handle, bool soloNuevos) {
    const std::lock_guard bloqueo(cerrojo_);
    // Zeroed first, so every failure path leaves 0 in *handle.
    if (handle) *handle = 0;
    TSesionAnviz* sesion = Sesion(n);
    if (!sesion) return 0;
    // Reset before Iniciar, so even a failed start leaves a zero count and BorrarMarcas then
    // clears nothing.
    if (soloNuevos) {
        descargaNuevosIniciada_ = true;
        nuevosEntregados_ = 0;
        borradoVetado_ = false;
    }
    // Wraps from INT32_MAX back to 1, so a valid handle is never 0 or negative.
    ultimoHandle_ = ultimoHandle_ == INT32_MAX ? 1 : ultimoHandle_ + 1;
    // Replacing the optional destroys any previous download, so its handle stops matching.
    descarga_.emplace(ultimoHandle_, soloNuevos, ConfiguracionActual().paginasPorTrozo);
    if (!descarga_->Iniciar(*sesion)) {
        Error(CKT_ERROR_OTRO, "the terminal did not start the download");
        descarga_.reset();
        return 0;
    }
    Error(CKT_ERROR_NINGUNO, {});
    if (handle) *handle = ultimoHandle_;
    return 1;
}

std::int32_t TDriverAnviz::Progreso(std::int32_t handle, std::int32_t* total, std::int32_t* cuenta,
                                    void** registros) {
    // Defaults mean a stale handle yields 0, 0, null and result 0. The out pointers are written
    // after the lock is released.
    std::int32_t t = 0, c = 0;
    void* r = nullptr;
    std::int32_t resultado = 0;
    {
        const std::lock_guard bloqueo(cerrojo_);
        // A dropped session is still passed on, and its commands then fail with EnlaceCaido.
        if (descarga_ && descarga_->Handle() == handle && sesion_) {
            resultado = descarga_->Progreso(*sesion_, t, c, r);
            // Refreshed after every chunk. Incompleta vetoes clearing as well as Anomala and
            // Formato, while EnCurso and Completa lift the veto.
            if (descarga_->SoloNuevos()) {
                nuevosEntregados_ = descarga_->Entregados();
                const auto estado = descarga_->Estado();
                borradoVetado_ = estado == EEstadoDescarga::Anomala || estado == EEstadoDescarga::Formato ||
                                 estado == EEstadoDescarga::Incompleta;
            }
        }
    }
    if (total) *total = t;
    if (cuenta) *cuenta = c;
    // The block comes from malloc in TDescargaRegistros::Progreso, so it is freed here when the
    // caller gave nowhere to put it.
    if (registros)
        *registros = r;
    else
        std::free(r); // nobody to hand it to
    return resultado;
}

std::int32_t TDriverAnviz::EstadoDescarga(std::int32_t handle, std::int32_t* detalle,
                                          std::int32_t* entregados, std::int32_t* anunciados) {
    const std::lock_guard bloqueo(cerrojo_);
    // An unknown or replaced handle reports CKT_DESCARGA_DESCONOCIDA with all counts 0.
    std::int32_t d = 0, e = 0, a = 0, estado = CKT_DESCARGA_DESCONOCIDA;
    if (descarga_ && descarga_->Handle() == handle) {
        // The unsigned counts are clamped so they cannot turn negative as int32.
        e = static_cast<std::int32_t>(std::min<std::uint32_t>(descarga_->Entregados(), INT32_MAX));
        a = static_cast<std::int32_t>(std::min<std::uint32_t>(descarga_->Total(), INT32_MAX));
        switch (descarga_->Estado()) {
        case EEstadoDescarga::EnCurso:
            estado = CKT_DESCARGA_EN_CURSO;
            break;
        case EEstadoDescarga::Completa:
            estado = CKT_DESCARGA_COMPLETA;
            break;
        case EEstadoDescarga::Incompleta:
            estado = CKT_DESCARGA_INCOMPLETA;
            break;
        case EEstadoDescarga::Anomala:
            estado = CKT_DESCARGA_ANOMALA;
            // The detail is the EAnomalia value for Anomala and the record size seen for Formato.
            d = static_cast<std::int32_t>(descarga_->Anomalia());
            break;
        case EEstadoDescarga::Formato:
            estado = CKT_DESCARGA_FORMATO;
            d = static_cast<std::int32_t>(descarga_->TamRegistro());
            break;
        }
    }
    if (detalle) *detalle = d;
    if (entregados) *entregados = e;
    if (anunciados) *anunciados = a;
    return estado;
}

std::int32_t TDriverAnviz::BorrarMarcas(std::int32_t n, std::int32_t tipo) {
    const std::lock_guard bloqueo(cerrojo_);
    TSesionAnviz* sesion = Sesion(n);
    // Only tipo 1 is handled; any other type, or no session, returns -1.
    if (!sesion || tipo != 1) return -1;
    std::uint32_t afectados = 0;
    if (descargaNuevosIniciada_) {
        // Records that were not exactly the first N new ones must not have their marks cleared:
        // the next download offers them again and the duplicate check absorbs what was stored.
        if (borradoVetado_ || nuevosEntregados_ == 0) return 0;
        // Clears exactly the N marks delivered. For example, after 250 records it clears 250 and
        // resets the count, so a second call returns 0 without sending a command.
        const auto r = BorrarRegistros(*sesion, EBorrado::MarcasNuevosN, nuevosEntregados_, afectados);
        ErrorComando(r);
        if (r != EResultadoComando::Correcto) return -1;
        nuevosEntregados_ = 0;
        // A download still in progress must not count its earlier pages again.
        if (descarga_ && descarga_->SoloNuevos()) descarga_.reset();
    } else {
        // No new-records download since connecting, so every new mark is cleared.
        const auto r = BorrarRegistros(*sesion, EBorrado::MarcasNuevos, 0, afectados);
        ErrorComando(r);
        if (r != EResultadoComando::Correcto) return -1;
    }
    return static_cast<std::int32_t>(std::min<std::uint32_t>(afectados, INT32_MAX));
}

std::int32_t TDriverAnviz::LeerRelojTerminal(std::int32_t n, char* texto20) {
    const std::lock_guard bloqueo(cerrojo_);
    TSesionAnviz* sesion = Sesion(n);
    if (!sesion) return 0;
    TFechaCivil fecha;
    const auto r = LeerReloj(*sesion, fecha);
    ErrorComando(r);
    if (r != EResultadoComando::Correcto) return 0;
    if (texto20) {
        const std::string t = TextoFecha(fecha);
        // Zeroed first and given at most 19 characters, so the 20-byte buffer always ends with a
        // NUL.
        std::memset(texto20, 0, 20);
        std::memcpy(texto20, t.data(), std::min<std::size_t>(t.size(), 19));
    }
    return 1;
}

std::int32_t TDriverAnviz::FijarRelojTerminal(std::int32_t n, const char* texto) {
    const std::lock_guard bloqueo(cerrojo_);
    // Parsed before the session check, so a bad text reports the date error even when there is no
    // connection.
    const auto fecha = texto ? LeerTextoFecha(texto) : std::nullopt;
    if (!fecha) {
        Error(CKT_ERROR_OTRO, "not a valid date and time");
        return 0;
    }
    TSesionAnviz* sesion = Sesion(n);
    if (!sesion) return 0;
    const auto r = FijarReloj(*sesion, *fecha);
    ErrorComando(r);
    return r == EResultadoComando::Correcto ? 1 : 0;
}

void TDriverAnviz::Desconectar() {
    const std::lock_guard bloqueo(cerrojo_);
    Cerrar();
}

std::int32_t TDriverAnviz::UltimoError(std::string& texto) {
    const std::lock_guard bloqueo(cerrojo_);
    // Copied out under the lock, since another thread may be replacing the text.
    texto = textoError_;
    return ultimoError_;
}

} // namespace vts::anviz
