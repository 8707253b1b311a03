// The database user the program connects as, for a store on a Firebird server: its name and its
// password, which is read from standard input and kept protected in the settings file (like the
// company's control code in the store), never given on the command line nor written in clear.
#include "Cli.h"
#include "LecturaSecreta.h"

#include <iostream>

namespace vts::cli {
namespace {

int UsuarioBD(TContexto& ctx, const TArgumentos& a) {
    const std::string usuario = a.Posicional(0, "USUARIO");
    if (usuario.size() > 63 || usuario.find_first_of(" \t\r\n'\"") != std::string::npos)
        throw TErrorUso(TCli::Tr("USUARIO admite hasta 63 caracteres, sin espacios ni comillas"));
    const std::filesystem::path ini = TAjustesImplementador::RutaPorDefecto();
    TAjustesImplementador ajustes = TAjustesImplementador::Leer(ini, ctx.dm.Protector());
    const std::string clave = LeerSecretoDeEntrada(
        TCli::Tr("Contraseña del usuario %1 de la base de datos: ", usuario), "BaseDatos/Clave");
    ajustes.usuarioBD = usuario;
    ajustes.claveBD = clave;
    ajustes.Guardar(ini, ctx.dm.Protector());
    std::cout << TCli::Tr("Usuario de la base de datos guardado en %1 (la contraseña, protegida).",
                          ini.string())
              << std::endl;
    return kOk;
}

} // namespace

void RegistrarComandoUsuarioBD(TTablaComandos& t) {
    t.push_back(
        {"db-user",
         TCli::Tr("Guarda el usuario de la base de datos y su contraseña (de la entrada estándar)."),
         TCli::Tr("Guarda en el fichero de ajustes el usuario con el que el programa se conecta a la base "
                  "de datos (en un servidor Firebird, el usuario propio del programa) y su contraseña, "
                  "que se lee de la entrada estándar (sin eco) y se guarda protegida, nunca en claro."),
         {{TCli::Tr("USUARIO"), TCli::Tr("El usuario de la base de datos.")}},
         {},
         UsuarioBD});
}

} // namespace vts::cli
