/*
 * Builds each command's DATA bytes, runs the command through one TSesionAnviz::Ejecutar call with
 * a cap on the answer's size, and checks the answer's length against that command's layout before
 * reading any field. When the session fails or the answer is short, the session's result or
 * RespuestaInvalida is returned and the output parameter keeps its old value; LeerPaginaRegistros
 * is the exception, as it clears its page right after the call. Multi-byte counts travel as
 * big-endian 24-bit fields.
 */
#include "ComandosAnviz.h"

#include "DefectosTerminal.h"

#include <algorithm>

namespace vts::anviz {

namespace {

// Small answers get a little slack over their documented size; firmware variants add fields.
constexpr std::size_t kMaxDatosPequenos = 256;
// The longest record layout a page may announce before it is taken for a damaged frame.
constexpr std::size_t kMaxTamRegistroAceptado = 64;

// Big-endian three bytes: 0x01 0x02 0x03 give 0x010203 (66051); the caller must have checked that
// pos + 2 is inside the data.
std::uint32_t Leer24(const std::vector<std::uint8_t>& d, std::size_t pos) {
    return (std::uint32_t{d[pos]} << 16) | (std::uint32_t{d[pos + 1]} << 8) | d[pos + 2];
}

} // namespace

EResultadoComando LeerInfoBasica(TSesionAnviz& sesion, std::string& firmware) {
    TTrama respuesta;
    const auto r = sesion.Ejecutar(kCmdInfoBasica, {}, kMaxDatosPequenos, respuesta);
    if (r != EResultadoComando::Correcto) return r;
    if (respuesta.datos.size() < 8) return EResultadoComando::RespuestaInvalida;
    const auto inicio = respuesta.datos.begin();
    // The text stops at the first zero byte among the first 8: "V1.2" followed by zeros gives
    // "V1.2", and 8 bytes with no zero are all taken.
    firmware.assign(inicio, std::find(inicio, inicio + 8, std::uint8_t{0}));
    return r;
}

EResultadoComando LeerRecuentos(TSesionAnviz& sesion, TRecuentos& recuentos) {
    TTrama respuesta;
    const auto r = sesion.Ejecutar(kCmdRecuentos, {}, kMaxDatosPequenos, respuesta);
    if (r != EResultadoComando::Correcto) return r;
    const auto& d = respuesta.datos;
    if (d.size() < 18) return EResultadoComando::RespuestaInvalida;
    // Six 3-byte counts, back to back in the order of TRecuentos' fields, which is why 18 bytes
    // are required.
    recuentos = {Leer24(d, 0), Leer24(d, 3), Leer24(d, 6), Leer24(d, 9), Leer24(d, 12), Leer24(d, 15)};
    return r;
}

// With cantidad 25 the answer may carry up to 1 + 64 * 25 = 1601 bytes.
EResultadoComando LeerPaginaRegistros(TSesionAnviz& sesion, EPaginaRegistros parametro, std::uint8_t cantidad,
                                      TPaginaRegistros& pagina) {
    // Room for records longer than the ones read here, so that such a page is reported by its size
    // rather than as a damaged frame.
    const std::size_t maxDatos = 1 + kMaxTamRegistroAceptado * cantidad;
    std::uint8_t datos[2] = {static_cast<std::uint8_t>(parametro), cantidad};
    TTrama respuesta;
    auto r = sesion.Ejecutar(kCmdRegistros, datos, maxDatos, respuesta);
    // Only one retry, and it asks for the same page again so that the terminal does not move past
    // records that never arrived.
    if (r == EResultadoComando::TramaDanada) {
        datos[0] = static_cast<std::uint8_t>(EPaginaRegistros::Repetir);
        r = sesion.Ejecutar(kCmdRegistros, datos, maxDatos, respuesta);
    }
    pagina = {};
    // The page was just cleared, so this end-of-data answer yields finDeDatos with no records.
    if (r == EResultadoComando::ErrorTerminal && (respuesta.ret == kRetFallo || respuesta.ret == kRetVacio)) {
        pagina.finDeDatos = true;
        return EResultadoComando::Correcto;
    }
    if (r != EResultadoComando::Correcto) return r;
    const auto& d = respuesta.datos;
    // The first byte is the record count; a count above what was asked for makes the page invalid.
    if (d.empty() || d[0] > cantidad) return EResultadoComando::RespuestaInvalida;
    const std::size_t n = d[0];
    // A page of zero records is valid only as that single count byte.
    if (n == 0) return d.size() == 1 ? r : EResultadoComando::RespuestaInvalida;
    if ((d.size() - 1) % n != 0) return EResultadoComando::RespuestaInvalida;
    // For example, n = 25 and 451 bytes give (451 - 1) / 25 = 18.
    pagina.tamRegistro = (d.size() - 1) / n;
    if (pagina.tamRegistro != kTamRegistroAnviz && pagina.tamRegistro != kTamRegistroLargo)
        return EResultadoComando::FormatoNoSoportado;
    for (std::size_t i = 0; i < n; ++i)
        pagina.registros.push_back(DecodificarRegistro(std::span<const std::uint8_t, kTamRegistroAnviz>(
            d.data() + 1 + pagina.tamRegistro * i, kTamRegistroAnviz)));
    pagina.datos = d;
    return r;
}

EResultadoComando Identificarse(TSesionAnviz& sesion, const std::string& usuario, const std::string& clave) {
    constexpr std::size_t n = kLongitudCredencialTerminal;
    // Zero-initialised, so texts shorter than 12 bytes leave zero padding, and longer ones are cut
    // at 12.
    std::uint8_t datos[2 * n] = {};
    std::copy_n(usuario.begin(), std::min(usuario.size(), n), datos);
    std::copy_n(clave.begin(), std::min(clave.size(), n), datos + n);
    TTrama respuesta;
    return sesion.Ejecutar(kCmdIdentificacion, datos, kMaxDatosPequenos, respuesta);
}

EResultadoComando LeerReloj(TSesionAnviz& sesion, TFechaCivil& fecha) {
    TTrama respuesta;
    const auto r = sesion.Ejecutar(kCmdFechaHora, {}, kMaxDatosPequenos, respuesta);
    if (r != EResultadoComando::Correcto) return r;
    const auto& d = respuesta.datos;
    if (d.size() < 6) return EResultadoComando::RespuestaInvalida;
    // The year byte is an offset from 2000: 24 gives 2024.
    TFechaCivil f{2000 + d[0], d[1], d[2], d[3], d[4], d[5]};
    // A clock that does not hold a valid date and time is an answer we cannot use.
    if (!LeerTextoFecha(TextoFecha(f))) return EResultadoComando::RespuestaInvalida;
    fecha = f;
    return r;
}

EResultadoComando FijarReloj(TSesionAnviz& sesion, const TFechaCivil& f) {
    // The year must fit one byte as an offset from 2000: 2255 - 2000 = 255.
    if (f.anio < 2000 || f.anio > 2255) return EResultadoComando::RespuestaInvalida;
    const std::uint8_t datos[6] = {
        static_cast<std::uint8_t>(f.anio - 2000), static_cast<std::uint8_t>(f.mes),
        static_cast<std::uint8_t>(f.dia),         static_cast<std::uint8_t>(f.hora),
        static_cast<std::uint8_t>(f.minuto),      static_cast<std::uint8_t>(f.segundo)};
    TTrama respuesta;
    return sesion.Ejecutar(kCmdFijarFechaHora, datos, kMaxDatosPequenos, respuesta);
}

EResultadoComando BorrarRegistros(TSesionAnviz& sesion, EBorrado tipo, std::uint32_t n,
                                  std::uint32_t& afectados) {
    // The count is clamped to 24 bits (0x1000000 becomes 0xFFFFFF) and sent big-endian after the
    // type byte.
    n = std::min<std::uint32_t>(n, 0xFFFFFF);
    const std::uint8_t datos[4] = {static_cast<std::uint8_t>(tipo), static_cast<std::uint8_t>(n >> 16),
                                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    TTrama respuesta;
    const auto r = sesion.Ejecutar(kCmdBorrarRegistros, datos, kMaxDatosPequenos, respuesta);
    if (r != EResultadoComando::Correcto) return r;
    if (respuesta.datos.size() < 3) return EResultadoComando::RespuestaInvalida;
    afectados = Leer24(respuesta.datos, 0);
    return r;
}

} // namespace vts::anviz
