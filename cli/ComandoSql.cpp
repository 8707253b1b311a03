// The engine's SQL shell on the store, with the store's engine root and lock directory: the safe
// way for an administrator to look at a store that the service has open.
#include "Cli.h"
#include "MotorEmbebido.h"

#include <iostream>

namespace vts::cli {
namespace {

// The command's only positional arguments are the words after "--", and Sql passes them unchanged
// to the engine's shell.
int Sql(TContexto& ctx, const TArgumentos& a) {
    // Every word after "--" goes to isql-fb as it is.
    const std::vector<std::string>& extra = a.Posicionales();
    const TAjustesImplementador ajustes =
        TAjustesImplementador::Leer(TAjustesImplementador::RutaPorDefecto(), ctx.dm.Protector());
    // A store path given with --database wins; otherwise the path comes from the implementer
    // settings, as for the other commands.
    const std::filesystem::path almacen = ctx.RutaBaseDatos().empty()
                                              ? TArranque::RutaAlmacen(ajustes)
                                              : std::filesystem::path(ctx.RutaBaseDatos());
    std::error_code ec;
    // A remote store is not looked for on the local disk. ec keeps is_regular_file from throwing,
    // so an unreadable local path counts as missing.
    if (!EsAlmacenRemoto(almacen.string()) && !std::filesystem::is_regular_file(almacen, ec)) {
        ctx.ui.MensajeError(TCli::Tr("No se encuentra la base de datos: %1", almacen.string()));
        return kFallo;
    }
    // The engine is prepared for this store before both branches, so --entorno and the shell both
    // run after it.
    PrepararMotor(ajustes, almacen);
    if (a.Bandera("entorno")) {
        std::cout << EntornoParaShell(almacen) << std::flush;
        return kOk;
    }
    // Pending output is flushed before the engine's shell is started, so nothing buffered comes
    // out after it.
    std::cout << std::flush;
    const std::string fallo = EjecutarOrdenMotor(OrdenShellSql(ajustes, almacen, extra));
    // This line runs on any return from EjecutarOrdenMotor, which is treated as a failure; the
    // returned text is shown as the reason.
    ctx.ui.MensajeError(TCli::Tr("No se puede ejecutar el intérprete SQL del motor (%1); se instala con el "
                                 "paquete firebird3.0-utils.",
                                 fallo));
    return kFallo;
}

} // namespace

void RegistrarComandoSql(TTablaComandos& t) {
    t.push_back(
        {"sql",
         TCli::Tr("El intérprete SQL del motor (isql-fb) sobre la base de datos, también en uso."),
         TCli::Tr("Abre el intérprete SQL del motor (isql-fb) sobre la base de datos, con la raíz del "
                  "motor y el directorio de bloqueos que usa esa base de datos, como el usuario de la "
                  "base de datos de los ajustes (la contraseña, si la hay, nunca va en la línea de "
                  "órdenes). Funciona mientras el servicio la tiene abierta."),
         {{TCli::Tr("ARGUMENTOS"), TCli::Tr("Los argumentos de isql-fb, tras '--'."), true, {}, true}},
         {{"entorno", "",
           TCli::Tr("Solo escribe, como órdenes 'export' de la shell, las variables FIREBIRD y "
                    "FIREBIRD_LOCK que necesitan las demás herramientas del motor (gbak, gfix, gstat) "
                    "para esa base de datos.")}},
         Sql});
}

} // namespace vts::cli
