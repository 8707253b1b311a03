// The engine's SQL shell on the store, with the store's engine root and lock directory: the safe
// way for an administrator to look at a store that the service has open.
#include "Cli.h"
#include "MotorEmbebido.h"

#include <iostream>

namespace vts::cli {
namespace {

int Sql(Contexto& ctx, const std::vector<std::string>& args) {
    // Everything after "--" goes to isql-fb as it is.
    std::vector<std::string> propios, extra;
    bool paraShell = false;
    for (const auto& a : args) {
        if (paraShell)
            extra.push_back(a);
        else if (a == "--")
            paraShell = true;
        else
            propios.push_back(a);
    }
    Argumentos a(propios, {}, {"entorno"});
    if (!a.Posicionales().empty())
        throw ErrorUso(
            Cli::Tr("argumento sobrante '%1' (los de isql-fb van tras '--')", a.Posicionales()[0]));
    const TAjustesImplementador ajustes =
        TAjustesImplementador::Leer(TAjustesImplementador::RutaPorDefecto(), ctx.dm.Protector());
    const std::filesystem::path almacen = ctx.RutaBaseDatos().empty()
                                              ? TArranque::RutaAlmacen(ajustes)
                                              : std::filesystem::path(ctx.RutaBaseDatos());
    std::error_code ec;
    if (!EsAlmacenRemoto(almacen.string()) && !std::filesystem::is_regular_file(almacen, ec)) {
        ctx.ui.MensajeError(Cli::Tr("No se encuentra la base de datos: %1", almacen.string()));
        return kFallo;
    }
    PrepararMotor(ajustes, almacen);
    if (a.Bandera("entorno")) {
        std::cout << EntornoParaShell(almacen) << std::flush;
        return kOk;
    }
    std::cout << std::flush;
    const std::string fallo = EjecutarOrdenMotor(OrdenShellSql(ajustes, almacen, extra));
    ctx.ui.MensajeError(Cli::Tr("No se puede ejecutar el intérprete SQL del motor (%1); se instala con el "
                                "paquete firebird3.0-utils.",
                                fallo));
    return kFallo;
}

} // namespace

void RegistrarComandoSql(TablaComandos& t) {
    t.push_back(
        {"sql", Cli::Tr("[--entorno] [-- ARGUMENTOS DE ISQL-FB]"),
         Cli::Tr("Abre el intérprete SQL del motor (isql-fb) sobre la base de datos, con la raíz del "
                 "motor y el directorio de bloqueos que usa esa base de datos, como el usuario de la "
                 "base de datos de los ajustes (la contraseña, si la hay, nunca va en la línea de "
                 "órdenes). Funciona mientras el servicio la tiene abierta. --entorno solo escribe "
                 "las variables FIREBIRD y FIREBIRD_LOCK que necesitan las demás herramientas del "
                 "motor (gbak, gfix, gstat) para esa base de datos, como órdenes 'export' de la shell."),
         Sql});
}

} // namespace vts::cli
