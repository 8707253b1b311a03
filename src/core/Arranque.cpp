/*
 * Runs start-up for both programs and turns each failure into the operator's words. Iniciar checks
 * that the installation's settings are readable, resolves the store's path, offers to create a
 * missing local file, prepares the engine, attaches, checks and upgrades the schema, then reads
 * the stored settings and opens the tables. Most failures are shown through `ui` and returned as
 * the same text; after attaching, each failure path disconnects first. CausaApertura reads the
 * local file's state and the engine's message to name a cause; ConectarAlmacen and CausaCreacion
 * reach it through ProblemaApertura.
 */
#include "Arranque.h"

#include "AjustesImplementador.h"
#include "CrearBaseDatos.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "ErrorBD.h"
#include "General.h"
#include "Interaccion.h"
#include "MotorEmbebido.h"
#include "Periodo.h"
#include "RutaAplicacion.h"
#include "VersionEsquema.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vts {

namespace {

// The cause in the operator's words; empty when neither the file nor the engine's text names one.
std::string CausaApertura(const std::filesystem::path& ruta, const std::string& textoMotor) {
    // Plain substring search in the engine's text, case-sensitive, so each pattern must match the
    // engine's exact wording.
    auto dice = [&textoMotor](const char* t) { return textoMotor.find(t) != std::string::npos; };
    // The file checks apply only to a local path; a store on a server is judged by the engine's
    // text alone.
    if (!EsAlmacenRemoto(ruta.string())) {
        std::error_code ec;
        // A missing file fails is_regular_file, so it falls through to the engine's text (for
        // example "No such file").
        if (std::filesystem::is_regular_file(ruta, ec) && std::filesystem::file_size(ruta, ec) == 0 && !ec)
            return "el fichero está vacío (0 bytes), no es una base de datos; restáurela de una copia";
        // errno is read right after access(), before any other call can change it; other errors,
        // such as ENOENT, fall through to the engine's text.
        if (::access(ruta.c_str(), R_OK | W_OK) != 0 &&
            (errno == EROFS || errno == EACCES || errno == EPERM)) {
            if (errno == EROFS)
                return "está en un sistema de ficheros de sólo lectura y el programa necesita escribir en "
                       "ella";
            return "este usuario no tiene permiso para leerla y escribirla; use el usuario del servicio o "
                   "uno de "
                   "su grupo";
        }
    }
    // The first match wins, so the order matters: a text containing both "corrupt" and "No such
    // file" is reported as damaged.
    if (dice("Read-only file system"))
        return "está en un sistema de ficheros de sólo lectura y el programa necesita escribir en ella";
    if (dice("Permission denied"))
        return "este usuario no tiene permiso para leerla y escribirla; use el usuario del servicio o uno de "
               "su "
               "grupo";
    if (dice("unsupported on-disk structure"))
        return "la creó una versión del motor de base de datos que este no admite";
    if (dice("not a valid database"))
        return "el fichero no es una base de datos (o su cabecera está dañada); compruebe la ruta o "
               "restáurela de "
               "una copia";
    // Several engine phrasings of a truncated or damaged file map to one cause.
    if (dice("short read") || dice("wrong type") || dice("corrupt") || dice("checksum") ||
        dice("read\" operation") || dice("Error while trying to read"))
        return "el fichero está dañado o incompleto (¿copiado a medias?); restáurelo de una copia";
    // Only reached when no earlier pattern matched.
    if (dice("No such file")) return "no existe";
    // A store on a server: what the office machine's settings or the server's set-up lack.
    if (dice("user name and password are not defined"))
        return "el servidor no acepta el usuario y la contraseña de los ajustes (BaseDatos/Usuario); "
               "guárdelos en este equipo con 'veltiemposync-cli db-user USUARIO'";
    if (dice("wire encryption"))
        return "el servidor y este equipo no admiten el mismo cifrado de la conexión (WireCrypt en su "
               "firebird.conf)";
    if (dice("Unable to complete network request"))
        return "no se llega al servidor de base de datos; compruebe su nombre y su puerto en BaseDatos/Ruta, "
               "que está en marcha y que el cortafuegos deja pasar la conexión";
    // No known cause; ProblemaApertura turns this into a success, and callers then keep their
    // generic message.
    return {};
}

// Shows `texto` as an error and returns it as the failure.
TFallo Mostrado(TInteraccion& ui, const std::string& texto) {
    // The same text is shown and carried, so the caller can return it without showing it again.
    ui.MensajeError(texto);
    return Fallo(texto);
}

// Why the store was not created, in the operator's words.
std::string CausaCreacion(const TErrorCreacionBD& e, const std::filesystem::path& ruta,
                          const std::filesystem::path& script) {
    // Existe and SinScript have their own causes; only Motor goes on to inspect the file and the
    // engine's text.
    switch (e.Causa()) {
    case TErrorCreacionBD::ECausa::Existe:
        return "ya hay un fichero con ese nombre, que se deja como está";
    case TErrorCreacionBD::ECausa::SinScript:
        return "no se puede leer el esquema " + script.string();
    case TErrorCreacionBD::ECausa::Motor:
        break;
    }
    // An engine failure that the file or the text explains gets that cause; otherwise the generic
    // line points to the log.
    if (const TResultado<void> abrible = ProblemaApertura(ruta, e.what()); !abrible) return abrible.Error();
    return "el motor de base de datos no ha podido crearla (el detalle está en el registro)";
}

} // namespace

TResultado<void> ProblemaApertura(const std::filesystem::path& ruta, const std::string& textoMotor) {
    std::string causa = CausaApertura(ruta, textoMotor);
    // An empty cause is a success.
    if (causa.empty()) return {};
    return Fallo(std::move(causa));
}

// Only names a cause it can show; every case where it cannot ends in a success.
TResultado<void> ProblemaAjustes(const std::filesystem::path& ini) {
    const std::filesystem::path carpeta = ini.parent_path();
    std::error_code ec;
    const bool hayCarpeta = std::filesystem::exists(carpeta, ec);
    // No folder: nothing to read, so no cause.
    if (!hayCarpeta) return {};
    // The folder blocks when this user cannot list and enter it (read and execute).
    const bool sinCarpeta = ::access(carpeta.c_str(), R_OK | X_OK) != 0;
    // Folder usable and the file either absent or readable: no problem.
    if (!sinCarpeta && (!std::filesystem::exists(ini, ec) || ::access(ini.c_str(), R_OK) == 0)) return {};
    struct stat st {};
    // The group named is that of whichever blocks, the folder or the file; if stat fails no group
    // can be named, so no cause is reported.
    if (::stat(sinCarpeta ? carpeta.c_str() : ini.c_str(), &st) != 0) return {};
    const passwd* usuario = ::getpwuid(::geteuid());
    const group* grupo = ::getgrgid(st.st_gid);
    // An unknown user or group falls back to its number, so the message is still complete.
    const std::string u = usuario ? usuario->pw_name : std::to_string(::geteuid());
    const std::string g = grupo ? grupo->gr_name : std::to_string(st.st_gid);
    return Fallo("El usuario " + u + " no puede leer los ajustes de la instalación " + ini.string() +
                 ": debe ser miembro del grupo " + g + ".\nEl administrador: sudo adduser " + u + " " + g +
                 "; después, vuelva a iniciar la sesión.");
}

// Steps run in order: the schema script must exist, the folder must be writable and not under
// /usr/, the operator must agree, and only then is anything written.
TResultado<void> TArranque::CrearAlmacenPreguntando(TInteraccion& ui, const TAjustesImplementador& ajustes,
                                                    const std::filesystem::path& ruta) {
    const std::filesystem::path script = RutaScriptEsquema();
    const std::filesystem::path carpeta = ruta.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(script, ec))
        return Mostrado(ui,
                        "La base de datos se busca en '" + ruta.string() +
                            "' y no existe; tampoco se encuentra el esquema para crearla (VelTiempoSync.sql "
                            "junto al programa).");
    // An installed program never writes beside itself (/usr is the system's).
    if (carpeta.string().rfind("/usr/", 0) == 0 || ::access(carpeta.c_str(), W_OK | X_OK) != 0)
        return Mostrado(ui, "La base de datos se busca en '" + ruta.string() +
                                "' y no existe. Este usuario no puede crearla en " + carpeta.string() +
                                "; el administrador: veltiemposync-cli init-db " + ruta.string() +
                                " (con el usuario del servicio).");
    // Declining returns a failure that is not shown, since the operator just chose it.
    if (!ui.Pregunta("La base de datos se busca en '" + ruta.string() +
                     "' y no existe.\n¿Crearla ahora, vacía, " + "con el esquema " + script.string() + "?"))
        return Fallo("No se ha creado la base de datos '" + ruta.string() + "'.");
    try {
        // The engine is prepared with the settings' credentials before the file is created.
        PrepararMotor(ajustes, ruta);
        CrearBaseDatos({ruta.string(), ajustes.usuarioBD, ajustes.claveBD}, script);
    } catch (const TErrorCreacionBD& e) {
        // The engine's detail goes only to the log; the operator sees CausaCreacion's text.
        diag::Error("arranque", "creating the store " + ruta.string() + ": " + e.what());
        return Mostrado(ui, "No se pudo crear la base de datos '" + ruta.string() +
                                "': " + CausaCreacion(e, ruta, script) + ".");
    } catch (const TErrorMotor& e) {
        // Already the operator's text.
        return Mostrado(ui, "No se pudo crear la base de datos '" + ruta.string() + "'.\n" + e.what());
    } catch (const std::exception& e) {
        // Any other error is logged in full and shown only as a pointer to the log.
        diag::Error("arranque", "creating the store " + ruta.string() + ": " + e.what());
        return Mostrado(ui, "No se pudo crear la base de datos '" + ruta.string() +
                                "' (el detalle está en el registro).");
    }
    diag::Info("arranque", "store created at " + ruta.string());
    return {};
}

namespace {

// Attaches to the store; a failure carries what the operator was told of the engine's refusal.
TResultado<void> ConectarAlmacen(TdmPrincipal& dm, TInteraccion& ui, const TAjustesImplementador& ajustes,
                                 const std::filesystem::path& ruta) {
    try {
        // Uses the settings' user and password for local and server stores alike.
        dm.Conectar({ruta.string(), ajustes.usuarioBD, ajustes.claveBD});
        return {};
    } catch (const TErrorBD& e) {
        diag::Depuracion("arranque", std::string("the engine refused ") + ruta.string() + ": " + e.what());
        std::string texto = "Error al conectar con la BD.";
        // Another process holding the store is checked first, so that message replaces any file
        // cause.
        if (TdmPrincipal::EsBloqueoDeOtroProceso(e.what()))
            texto += "\nLa base de datos está abierta en otro proceso de VelTiempoSync.";
        else if (const TResultado<void> abrible = ProblemaApertura(ruta, e.what()); !abrible)
            texto += "\nNo se puede abrir la base de datos '" + ruta.string() + "': " + abrible.Error() + ".";
        return Mostrado(ui, texto);
    }
}

// Brings the attached store's schema to this program's version; a failure (disconnected) carries
// what the operator was told.
TResultado<void> ActualizarAlmacen(TdmPrincipal& dm, TInteraccion& ui, const std::filesystem::path& ruta,
                                   const std::string& usuarioBD, const std::string& noEsNuestra) {
    // The version is read before any change, so a store from a newer program is left untouched.
    int version = 0;
    try {
        version = LeerVersionEsquema(dm);
    } catch (const TErrorBD& e) {
        diag::Error("arranque", "reading the schema version of " + ruta.string() + ": " + e.what());
        dm.Desconectar();
        // A store on a server whose owner has not given the program's user its rights.
        if (std::string(e.what()).find("no permission") != std::string::npos)
            return Mostrado(ui, "Error al conectar con la BD.\nEl usuario '" + usuarioBD +
                                    "' no tiene permiso sobre la base de datos '" + ruta.string() +
                                    "': el dueño de la base de datos debe concedérselo (init-db muestra los "
                                    "permisos que necesita).");
        // Any other read failure means the file is not this program's store or is damaged.
        return Mostrado(ui, noEsNuestra);
    }
    // Example: a store at version 9 with a program at version 8 is refused and disconnected
    // without being upgraded.
    if (version > VersionEsquemaPrograma()) {
        dm.Desconectar();
        return Mostrado(ui, "La base de datos '" + ruta.string() +
                                "' es de una versión más reciente del programa (versión " +
                                std::to_string(version) + "); actualice VelTiempoSync.");
    }
    try {
        // Runs only for a version not newer than the program's; any exception disconnects and
        // shows the engine's text.
        ActualizarEsquema(dm);
    } catch (const std::exception& e) {
        dm.Desconectar();
        return Mostrado(ui, "No se pudo actualizar la base de datos '" + ruta.string() + "' a la versión " +
                                std::to_string(VersionEsquemaPrograma()) + "; no se ha modificado.\n" +
                                e.what());
    }
    return {};
}

} // namespace

TResultado<void> TArranque::Iniciar(TdmPrincipal& dm, TInteraccion& ui, const TAjustesImplementador& ajustes,
                                    TValoresProceso& valores, std::filesystem::path ruta, bool ofrecerCrear) {
    valores.RutaAplicacion = RutaAplicacion();
    // Checks the default settings path, not where `ajustes` was read from, before anything touches
    // the store.
    if (const TResultado<void> legibles = ProblemaAjustes(TAjustesImplementador::RutaPorDefecto()); !legibles)
        return Mostrado(ui, legibles.Error());
    // An explicit `ruta` takes precedence over the settings.
    if (ruta.empty()) ruta = RutaAlmacen(ajustes);
    valores.RutaBaseDatos = ruta.string();
    std::error_code ec;
    // A store on a server never counts as missing; its absence surfaces as a connection failure.
    const bool falta = !EsAlmacenRemoto(ruta.string()) && !std::filesystem::is_regular_file(ruta, ec);
    if (falta) {
        const std::string aviso = "No se encuentra la base de datos: '" + ruta.filename().string() + "'";
        ui.Mensaje(aviso);
        // Without `ofrecerCrear` the notice is shown as a plain message and returned as the
        // failure.
        if (!ofrecerCrear) return Fallo(aviso);
        if (TResultado<void> creado = CrearAlmacenPreguntando(ui, ajustes, ruta); !creado) return creado;
    }
    try {
        // When the store was just created, CrearAlmacenPreguntando already prepared the engine, so
        // it is not prepared twice.
        if (!falta) PrepararMotor(ajustes, ruta);
    } catch (const TErrorMotor& e) {
        return Mostrado(ui, std::string("Error al conectar con la BD.\n") + e.what());
    }
    if (TResultado<void> conectado = ConectarAlmacen(dm, ui, ajustes, ruta); !conectado) return conectado;
    // Shared by the schema check and the settings read, the two ways a foreign or damaged file
    // shows up.
    const std::string noEsNuestra = "Error al conectar con la BD.\nEl fichero '" + ruta.string() +
                                    "' no es una base de datos de VelTiempoSync o está dañado.";
    if (TResultado<void> actualizado = ActualizarAlmacen(dm, ui, ruta, ajustes.usuarioBD, noEsNuestra);
        !actualizado)
        return actualizado;
    try {
        // Settings are read before the tables are opened; either throwing means the store is not
        // usable.
        LeerValoresGuardados(dm, ajustes, valores);
        dm.AbrirTablas();
    } catch (const TErrorBD& e) {
        // Connected, but the file is not this program's store (or it is damaged).
        diag::Error("arranque", "reading the settings and tables of " + ruta.string() + ": " + e.what());
        dm.Desconectar();
        // Disconnected first, so a failed start leaves no attachment open.
        return Mostrado(ui, noEsNuestra);
    }
    return {};
}

void TArranque::LeerValoresGuardados(TdmPrincipal& dm, const TAjustesImplementador& ajustes,
                                     TValoresProceso& valores) {
    // A missing service address falls back to the one in the installation's settings.
    valores.URLBaseWS = LeerConfiguracion(dm, kURLBaseWS, ajustes.URLBaseWSPorDefecto());
    LeerPeriodoActualizacion(dm, valores);
    valores.CompanyId = LeerConfiguracion(dm, kCompanyId, "");
    // Both are cleared first, so a failed read leaves CompanyCtrl empty and only the new error
    // set, even when called again.
    valores.CompanyCtrl.clear();
    valores.ErrorCompanyCtrl.clear();
    try {
        // Only TErrorFicheroClave is caught here; a TErrorBD from any read propagates to the
        // caller.
        valores.CompanyCtrl = LeerConfiguracion(dm, kCompanyCtrl, "");
    } catch (const TErrorFicheroClave& e) {
        // The program still starts: downloads and the settings do not need the code.
        valores.ErrorCompanyCtrl = e.what();
    }
}

std::filesystem::path TArranque::RutaAlmacen(const TAjustesImplementador& ajustes) {
    // No setting: the store sits beside the executable.
    if (ajustes.rutaBaseDatos.empty()) return DirectorioEjecutable() / kNombreBaseDatos;
    // A server path is used as written, never joined to a folder.
    if (EsAlmacenRemoto(ajustes.rutaBaseDatos)) return ajustes.rutaBaseDatos;
    // The path join keeps an absolute right side: "/srv/x.gdb" stays as is, while "datos/x.gdb"
    // becomes the configuration directory's datos/x.gdb.
    return TAjustesImplementador::DirectorioConfiguracion() /
           ajustes.rutaBaseDatos; // absolute stays absolute
}

int64_t TArranque::LeerPeriodoActualizacion(TdmPrincipal& dm, TValoresProceso& valores) {
    // An absent key yields the default text; a key stored empty comes back empty and is handled
    // below.
    std::string valor = LeerConfiguracion(dm, kPeriodoActualizacion, kTextoPeriodoPorDefecto);
    if (valor.empty()) {
        // The empty value is rewritten, so later reads find the default.
        valor = kTextoPeriodoPorDefecto;
        GuardarConfiguracion(dm, kPeriodoActualizacion, valor);
    }
    // Text LeerPeriodo cannot parse falls back to kPeriodoPorDefecto without rewriting what is
    // stored.
    valores.PeriodoActualizacion = LeerPeriodo(valor).value_or(kPeriodoPorDefecto);
    // Returned as 64 bits because a long period in milliseconds can exceed 32 bits.
    return MilisegundosPeriodo(valores.PeriodoActualizacion);
}

} // namespace vts
