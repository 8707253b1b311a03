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
// Record sizes a page may carry: the usual record, and the same record followed by 4 bytes of
// temperature/mask data on newer models.
inline constexpr std::size_t kTamRegistroLargo = 18;

struct TPaginaRegistros {
    std::vector<TRegistroAnviz> registros;
    std::vector<std::uint8_t> datos;             // the answer's DATA as received
    bool finDeDatos = false;                     // the terminal answered "nothing (more) to deliver"
    std::size_t tamRegistro = kTamRegistroAnviz; // (LEN - 1) / N of the answer
};

// 0x40: one page of up to `cantidad` records. A page that arrives damaged is asked for once more
// with parameter 0x10 before giving up. RET 0x01 or 0x05 is how real terminals say there is nothing
// (more) to deliver: Correcto with `finDeDatos`. The record size is taken from the answer; a size
// other than 14 or 18 gives FormatoNoSoportado with `tamRegistro` set, and a count that does not
// match the length gives RespuestaInvalida.
EResultadoComando LeerPaginaRegistros(TSesionAnviz& sesion, EPaginaRegistros parametro, std::uint8_t cantidad,
                                      TPaginaRegistros& pagina);
// 0x04: user name and password, 12 ASCII bytes each, zero padded (longer texts are cut).
EResultadoComando Identificarse(TSesionAnviz& sesion, const std::string& usuario, const std::string& clave);
// 0x38 / 0x39: the terminal's wall clock, years 2000 to 2255.
EResultadoComando LeerReloj(TSesionAnviz& sesion, TFechaCivil& fecha);
EResultadoComando FijarReloj(TSesionAnviz& sesion, const TFechaCivil& fecha);
// 0x4E: `afectados` receives the count the terminal reports.
EResultadoComando BorrarRegistros(TSesionAnviz& sesion, EBorrado tipo, std::uint32_t n,
                                  std::uint32_t& afectados);

} // namespace vts::anviz
