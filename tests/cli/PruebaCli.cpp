#include "PruebaCli.h"

#include <cstdlib>

namespace vts::test {

TPruebaCli::TPruebaCli() {
    CopiarAlmacenNuevo(bd);
}

TResultadoProceso TPruebaCli::Cli(std::vector<std::string> args, const std::string& entrada, int senal) {
    args.insert(args.begin(), {"--database", bd});
    return Ejecutar("veltiemposync-cli", std::move(args), entrada, senal);
}

void TPruebaCli::Sql(const std::string& sentencia) {
    Consultar([&](TdmPrincipal& dm) { EjecutarSQL(dm, sentencia); });
}

void TPruebaCli::CrearTerminal(const std::string& activo, const std::string& conexion,
                               const std::string& direccion) {
    auto nulo = [](const std::string& v) { return v.empty() ? std::string("null") : Entrecomillar(v); };
    Sql("insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
        "ID_TERMINAL, TIPO_CONEXION, DIRECCION_CONEXION) values (1, 'T1', 'Entrada', " +
        Entrecomillar(activo) + ", 'ANVIZ', '1', " + nulo(conexion) + ", " + nulo(direccion) + ")");
}

void TPruebaCli::ServicioInalcanzable() {
    Consultar([](TdmPrincipal& dm) {
        GuardarConfiguracion(dm, "URL_VELTIEMPO_BASE_WS", "https://127.0.0.3/veltiempo/ws/");
    });
}

std::string TPruebaCli::Valor(const std::string& consulta) {
    std::string v;
    Consultar([&](TdmPrincipal& dm) { v = ConsultarValor(dm, consulta); });
    return v;
}

} // namespace vts::test
