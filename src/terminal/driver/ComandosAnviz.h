#pragma once
// The few TC_B commands the driver needs, on top of one session. DATA lengths are checked against
// each command's layout before a value is read.
#include "SesionAnviz.h"
#include "protocol/RegistroAnviz.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vts::anviz {

inline constexpr std::uint8_t kRegistrosPorPagina = 25;

enum class EPaginaRegistros : std::uint8_t {
    Siguiente = 0x00,
    Todos = 0x01,   // restart the download with every record
    Nuevos = 0x02,  // restart the download with the records held as new
    Repetir = 0x10, // the previous page again
};

enum class EBorrado : std::uint8_t {
    TodosLosRegistros = 0x00,
    MarcasNuevos = 0x01,  // clear the new mark on every record
    MarcasNuevosN = 0x02, // clear the new mark on the first N new records
};

struct TRecuentos {
    std::uint32_t usuarios = 0, huellas = 0, claves = 0, tarjetas = 0, todos = 0, nuevos = 0;
};

// 0x30: firmware version text (up to 8 characters).
EResultadoComando LeerInfoBasica(TSesionAnviz& sesion, std::string& firmware);
// 0x3C
EResultadoComando LeerRecuentos(TSesionAnviz& sesion, TRecuentos& recuentos);
// 0x40: one page of up to `cantidad` records. A page that arrives damaged is asked for once more
// with parameter 0x10 before giving up.
EResultadoComando LeerPaginaRegistros(TSesionAnviz& sesion, EPaginaRegistros parametro, std::uint8_t cantidad,
                                      std::vector<TRegistroAnviz>& registros);
// 0x4E: `afectados` receives the count the terminal reports.
EResultadoComando BorrarRegistros(TSesionAnviz& sesion, EBorrado tipo, std::uint32_t n,
                                  std::uint32_t& afectados);

} // namespace vts::anviz
