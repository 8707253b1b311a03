#include "ComandosAnviz.h"

#include <algorithm>

namespace vts::anviz {

namespace {

// Small answers get a little slack over their documented size; firmware variants add fields.
constexpr std::size_t kMaxDatosPequenos = 256;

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
    firmware.assign(inicio, std::find(inicio, inicio + 8, std::uint8_t{0}));
    return r;
}

EResultadoComando LeerRecuentos(TSesionAnviz& sesion, TRecuentos& recuentos) {
    TTrama respuesta;
    const auto r = sesion.Ejecutar(kCmdRecuentos, {}, kMaxDatosPequenos, respuesta);
    if (r != EResultadoComando::Correcto) return r;
    const auto& d = respuesta.datos;
    if (d.size() < 18) return EResultadoComando::RespuestaInvalida;
    recuentos = {Leer24(d, 0), Leer24(d, 3), Leer24(d, 6), Leer24(d, 9), Leer24(d, 12), Leer24(d, 15)};
    return r;
}

EResultadoComando LeerPaginaRegistros(TSesionAnviz& sesion, EPaginaRegistros parametro, std::uint8_t cantidad,
                                      std::vector<TRegistroAnviz>& registros) {
    const std::size_t maxDatos = 1 + kTamRegistroAnviz * cantidad;
    std::uint8_t datos[2] = {static_cast<std::uint8_t>(parametro), cantidad};
    TTrama respuesta;
    auto r = sesion.Ejecutar(kCmdRegistros, datos, maxDatos, respuesta);
    if (r == EResultadoComando::TramaDanada) {
        datos[0] = static_cast<std::uint8_t>(EPaginaRegistros::Repetir);
        r = sesion.Ejecutar(kCmdRegistros, datos, maxDatos, respuesta);
    }
    if (r != EResultadoComando::Correcto) return r;
    const auto& d = respuesta.datos;
    if (d.empty() || d[0] > cantidad || d.size() != 1 + kTamRegistroAnviz * d[0])
        return EResultadoComando::RespuestaInvalida;
    registros.clear();
    for (std::size_t i = 0; i < d[0]; ++i)
        registros.push_back(DecodificarRegistro(std::span<const std::uint8_t, kTamRegistroAnviz>(
            d.data() + 1 + kTamRegistroAnviz * i, kTamRegistroAnviz)));
    return r;
}

EResultadoComando BorrarRegistros(TSesionAnviz& sesion, EBorrado tipo, std::uint32_t n,
                                  std::uint32_t& afectados) {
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
