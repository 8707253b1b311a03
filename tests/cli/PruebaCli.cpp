#include "PruebaCli.h"

#include <cstdlib>

namespace vts::test {

TVariableEntorno::TVariableEntorno(const char* nombre, const char* valor) : nombre_(nombre) {
    if (const char* antes = std::getenv(nombre)) anterior_ = antes;
    valor ? ::setenv(nombre, valor, 1) : ::unsetenv(nombre);
}

TVariableEntorno::~TVariableEntorno() {
    anterior_ ? ::setenv(nombre_.c_str(), anterior_->c_str(), 1) : ::unsetenv(nombre_.c_str());
}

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

std::string TPruebaCli::Valor(const std::string& consulta) {
    std::string v;
    Consultar([&](TdmPrincipal& dm) { v = ConsultarValor(dm, consulta); });
    return v;
}

} // namespace vts::test
