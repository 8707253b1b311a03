/*
 * Sets up the benchmark store: credentials from the environment, a new file from the schema
 * script, a connection with the status fields installed under the C locale, and the benchmark's
 * terminal row. Every function here that connects goes through Conexion, so all of them use the
 * same user and password. TerminalBench creates the row that IdTerminalBench only looks up and
 * throws without. MarcajesGenerados encodes each generated record in the clock's byte layout and
 * decodes it again, so its values are the ones a download decodes.
 */
#include "AlmacenBench.h"

#include "AlmacenMarcajes.h"
#include "CamposEstado.h"
#include "CrearBaseDatos.h"
#include "General.h"
#include "driver/DescargaRegistros.h"

#include <QLocale>

#include <array>
#include <cstdlib>

namespace vts::bench {

TParametrosConexion Conexion(const std::string& ruta) {
    const char* usuario = std::getenv("ISC_USER");
    const char* clave = std::getenv("ISC_PASSWORD");
    // An empty ISC_USER falls back to SYSDBA as an unset one does; the password only falls back to
    // empty when unset.
    return {ruta, usuario && *usuario ? usuario : "SYSDBA", clave ? clave : ""};
}

void CrearAlmacen(const std::string& ruta) {
    CrearBaseDatos(Conexion(ruta), RutaScriptEsquema());
}

void Abrir(TdmPrincipal& dm, const std::string& ruta) {
    dm.Conectar(Conexion(ruta));
    InstalarCamposEstado(dm, QLocale::c());
    dm.AbrirTablas();
}

int32_t IdTerminalBench(TdmPrincipal& dm) {
    const std::string id =
        ConsultarValor(dm, std::string("select ID from TERMINALES where COD_TERMINAL_VELTIEMPO = ") +
                               Entrecomillar(kCodigoTerminalBench));
    // An empty answer means no row; checked here so the error says so instead of std::stol
    // throwing on an empty string.
    if (id.empty()) throw std::runtime_error("the benchmark's terminal row is missing");
    return static_cast<int32_t>(std::stol(id));
}

int32_t TerminalBench(TdmPrincipal& dm, int puerto) {
    const std::string direccion = Entrecomillar("127.0.0.1:" + std::to_string(puerto));
    const std::string actual =
        ConsultarValor(dm, std::string("select ID from TERMINALES where COD_TERMINAL_VELTIEMPO = ") +
                               Entrecomillar(kCodigoTerminalBench));
    int32_t id = 0;
    // Upsert: a missing row is inserted with a new generator ID, an existing one keeps its ID and
    // only gets the new port.
    if (actual.empty()) {
        id = dm.SiguienteId("GEN_TERMINALES", 1);
        EjecutarSQL(dm,
                    "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
                    "TIPO_CONEXION, ID_TERMINAL, DIRECCION_CONEXION) values (" +
                        std::to_string(id) + ", " + Entrecomillar(kCodigoTerminalBench) +
                        ", 'Benchmark', 'S', 'ANVIZ', 'IP', '1', " + direccion + ")");
    } else {
        id = static_cast<int32_t>(std::stol(actual));
        EjecutarSQL(dm, "update TERMINALES set DIRECCION_CONEXION = " + direccion + " where ID = " + actual);
    }
    // The cursor is re-read first so that it holds the row just inserted or updated before it is
    // positioned on it.
    dm.tbTerminales.Refrescar();
    if (!dm.tbTerminales.Localizar(id))
        throw std::runtime_error("the benchmark's terminal row cannot be found");
    return id;
}

std::vector<TValoresMarcaje> MarcajesGenerados(int cantidad) {
    anviz::TAlmacenMarcajes almacen;
    almacen.Generar(cantidad);
    // One page from the start, sized to the whole count, holds every generated record.
    const auto pagina = almacen.Pagina(0, false, static_cast<std::size_t>(cantidad));
    std::vector<TValoresMarcaje> valores;
    valores.reserve(pagina.registros.size());
    // One buffer reused for every record: each is written into it and decoded from it in turn.
    std::array<std::uint8_t, anviz::kTamRegistroReloj> bytes{};
    for (const auto& r : pagina.registros) {
        anviz::EscribirRegistroReloj(r, bytes);
        valores.push_back(DecodificarRegistroReloj(bytes.data()));
    }
    return valores;
}

} // namespace vts::bench
