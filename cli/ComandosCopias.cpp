// Backups of the store and their restore: `backup` while other programs keep the store open (the
// package's daily timer runs it), `restore` into a new store only.
#include "Cli.h"
#include "CopiasSeguridad.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "General.h"
#include "MotorEmbebido.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace vts::cli {
namespace {

// Builds the source of a backup or restore. Credentials come from the settings by default. The
// engine root comes from the FIREBIRD environment variable when it is set and non-empty, otherwise
// from the engine environment worked out from the settings and the store path.
TOrigenCopia Origen(const TAjustesImplementador& ajustes, const std::string& almacen) {
    TOrigenCopia o;
    o.almacen = almacen;
    o.usuario = ajustes.usuarioBD;
    o.clave = ajustes.claveBD;
    if (const char* raiz = std::getenv("FIREBIRD"); raiz && *raiz)
        o.raizMotor = raiz;
    else
        o.raizMotor = EntornoMotor(ajustes, almacen).raiz;
    // The lock folder is worked out from the store path alone, so a backup and a restore of the
    // same path use the same folder.
    o.bloqueos = DirectorioBloqueos(almacen);
    // On a Firebird 3 server only the store's owner or an administrator may back it up, not the
    // program's own user: their name and password come from the environment, as for init-db.
    const char* usuario = std::getenv("ISC_USER");
    // The settings' credentials are replaced only when the store is remote and ISC_PASSWORD is
    // non-empty. ISC_USER on its own changes nothing. Example: a remote store with ISC_PASSWORD
    // set and ISC_USER unset gives the user SYSDBA with that password.
    const char* clave = std::getenv("ISC_PASSWORD");
    if (EsAlmacenRemoto(almacen) && clave && *clave) {
        o.usuario = usuario && *usuario ? usuario : "SYSDBA";
        o.clave = clave;
    }
    return o;
}

// Missing tables count as 0, so a map without the settings table still gives "N marcajes, M
// terminales, 0 ajustes".
std::string ResumenFilas(const std::map<std::string, int64_t>& filas) {
    auto n = [&](const char* t) {
        const auto it = filas.find(t);
        return it == filas.end() ? int64_t{0} : it->second;
    };
    return TCli::Tr("%1 marcajes, %2 terminales, %3 ajustes", n(tabla::kMarcajes), n(tabla::kTerminales),
                    n(tabla::kConfiguracion));
}

// Both stored settings are read and validated before anything is copied. Then the destination is
// chosen, the copy is made and reported, and the date is recorded. Every failure goes through
// fallar and ends in kFallo.
int Backup(TContexto& ctx, const TArgumentos& a) {
    if (!ctx.Iniciar()) return kFallo;
    const std::string almacen = ctx.valores.RutaBaseDatos;
    // Each failure writes the same diagnostic line and shows its own text to the operator, so each
    // early exit stays one line.
    const auto fallar = [&](const std::string& texto) {
        diag::Error("backup", "backup failed; earlier backups left as they were");
        ctx.ui.MensajeError(texto);
        return kFallo;
    };
    // The default is passed as text, so a missing setting goes through the same validation as a
    // stored one.
    const std::string conservarTexto =
        LeerConfiguracion(ctx.dm, kCopiasConservar, std::to_string(kCopiasConservarPorDefecto));
    // This check comes first so that std::stoi below only ever sees a value that
    // ValidarAjusteCopias accepted.
    if (const std::string rechazo = ValidarAjusteCopias(kCopiasConservar, conservarTexto); !rechazo.empty())
        return fallar(TCli::Tr("El ajuste guardado no es válido: %1", rechazo));
    const std::string carpetaTexto = LeerConfiguracion(ctx.dm, kCopiasCarpeta, "");
    if (const std::string rechazo = ValidarAjusteCopias(kCopiasCarpeta, carpetaTexto); !rechazo.empty())
        return fallar(TCli::Tr("El ajuste guardado no es válido: %1", rechazo));
    // An optional FICHERO is passed alongside the folder; the folder is still worked out when
    // FICHERO is given.
    std::optional<std::filesystem::path> fichero;
    if (!a.Posicionales().empty()) fichero = a.Posicionales()[0];
    const std::filesystem::path carpeta =
        carpetaTexto.empty() ? CarpetaCopiasPorDefecto(almacen) : std::filesystem::path(carpetaTexto);
    // The default folder can be empty, which is the remote-store case in the message. Without a
    // FICHERO there is then nowhere to write.
    if (carpeta.empty() && !fichero)
        return fallar(
            TCli::Tr("La base de datos %1 está en un servidor: indique la carpeta de las copias de este "
                     "equipo con 'veltiemposync-cli settings set %2 /ruta/absoluta', o un FICHERO.",
                     almacen, kCopiasCarpeta));
    // One timestamp serves both the copy and the recorded date, so the two always match.
    const std::time_t ahora = std::time(nullptr);
    const auto hecha =
        HacerCopia(Origen(ctx.ajustes, almacen), carpeta, fichero, std::stoi(conservarTexto), ahora);
    if (!hecha) {
        // A remote permission refusal is recognised only by this substring in the engine's error.
        // Only then does the ISC_PASSWORD hint follow the error; any other error is shown as it
        // came.
        if (EsAlmacenRemoto(almacen) && hecha.Error().find("owner of the database") != std::string::npos)
            return fallar(
                hecha.Error() + "\n" +
                TCli::Tr("En un servidor, solo el dueño de la base de datos o su administrador pueden "
                         "copiarla: ponga su contraseña en la variable de entorno ISC_PASSWORD (y su "
                         "nombre en ISC_USER si no es SYSDBA); el temporizador del paquete las lee de "
                         "/etc/veltiemposync/copias.env."));
        return fallar(hecha.Error());
    }
    diag::Info("backup", "backup of " + almacen + " written and verified: " + hecha->fichero.string());
    for (const auto& b : hecha->borradas)
        diag::Info("backup", "older backup removed: " + b.string());
    std::cout << TCli::Tr("Copia de seguridad hecha y comprobada: %1 (%2).", hecha->fichero.string(),
                          ResumenFilas(hecha->filas))
              << std::endl;
    for (const auto& b : hecha->borradas)
        std::cout << TCli::Tr("Copia antigua borrada: %1", b.string()) << std::endl;
    // The date is recorded only after the copy is written and verified. If recording fails, the
    // command returns kFallo even though the copy file stays.
    try {
        GuardarFechaUltimaCopia(ctx.dm, ahora);
    } catch (const std::exception& e) {
        return fallar(TCli::Tr(
            "La copia está hecha, pero no se puede anotar su fecha en la base de datos: %1", e.what()));
    }
    return kOk;
}

// Restore does not call ctx.Iniciar. It reads the implementer settings itself, and the destination
// is the --database path if given, else the store path from the settings.
int Restore(TContexto& ctx, const TArgumentos& a) {
    const std::filesystem::path copia = a.Posicional(0, "FICHERO");
    const TAjustesImplementador ajustes =
        TAjustesImplementador::Leer(TAjustesImplementador::RutaPorDefecto(), ctx.dm.Protector());
    const std::string destino =
        ctx.RutaBaseDatos().empty() ? TArranque::RutaAlmacen(ajustes).string() : ctx.RutaBaseDatos();
    // Origen is built for the destination, so the restore uses the destination's credentials,
    // engine root and lock folder.
    const auto filas = RestaurarCopia(Origen(ajustes, destino), copia, destino);
    // On failure nothing goes to stdout, only the error text.
    if (!filas) {
        diag::Error("restore", "restore failed; nothing written");
        ctx.ui.MensajeError(filas.Error());
        return kFallo;
    }
    // The path is made absolute so the operator can paste it as the Ruta= value.
    const std::string ruta = std::filesystem::absolute(destino).string();
    diag::Info("restore", "backup " + copia.string() + " restored into " + ruta);
    std::cout
        << TCli::Tr("Base de datos restaurada: %1 (%2).", ruta, ResumenFilas(*filas)) << "\n"
        << TCli::Tr(
               "Para usarla, pare el servicio y los programas que usan la base de datos anterior y ponga "
               "en %1, sección [BaseDatos], la línea Ruta=%2 (o dé --database %2 a cada orden). La "
               "clave de la instalación (secretos.key) de la copia debe ser la de esta instalación para "
               "leer los códigos protegidos.",
               TAjustesImplementador::RutaPorDefecto().string(), ruta)
        << std::endl;
    return kOk;
}

} // namespace

void RegistrarComandosCopias(TTablaComandos& t) {
    t.push_back(
        {"backup",
         TCli::Tr("Hace una copia de seguridad comprobada de la base de datos, también en uso."),
         TCli::Tr(
             "Hace una copia de seguridad de la base de datos con la herramienta del motor (gbak), "
             "mientras el servicio la usa, la comprueba restaurándola en un fichero temporal y contando "
             "sus filas, y solo entonces la guarda: en FICHERO, o en la carpeta del ajuste %1 (por "
             "defecto, 'copias' junto a la base de datos; obligatorio si está en un servidor) con la fecha "
             "y hora en el nombre, y borra las más antiguas para quedarse con las %2 últimas (ajuste %3). "
             "Una copia fallida no toca las anteriores.",
             kCopiasCarpeta, kCopiasConservarPorDefecto, kCopiasConservar),
         {{TCli::Tr("FICHERO"), TCli::Tr("El fichero de la copia; no debe existir."), true}},
         {},
         Backup});
    t.push_back(
        {"restore",
         TCli::Tr("Restaura una copia de seguridad en una base de datos nueva."),
         TCli::Tr("Restaura la copia FICHERO en una base de datos nueva: la de --database, o la de los "
                  "ajustes. Nunca escribe sobre un fichero que existe ni sobre la base de datos en uso; una "
                  "copia dañada o cortada se rechaza sin dejar nada."),
         {{TCli::Tr("FICHERO"), TCli::Tr("La copia de seguridad (.fbk) que se restaura.")}},
         {},
         Restore});
}

} // namespace vts::cli
