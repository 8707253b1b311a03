// Commands over the local store: create it, read and write settings, list the terminals.
#include "AjustesTerminal.h"
#include "AlmacenServidor.h"
#include "CamposEstado.h"
#include "Cli.h"
#include "CopiasSeguridad.h"
#include "CrearBaseDatos.h"
#include "Esquema.h"
#include "EstadoTerminales.h"
#include "General.h"
#include "LecturaSecreta.h"
#include "MotorEmbebido.h"
#include "Periodo.h"
#include "Reloj.h"
#include "RepositorioTerminales.h"
#include "RutaAplicacion.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>

namespace vts::cli {
namespace {

// The order of these names is the order of each row's cells, of the JSON keys and of the ten table
// headers in ImprimirTerminales; the JSON loop pairs them by index.
const std::vector<std::string> kCamposTerminal{col::kId,
                                               col::kCodTerminalVelTiempo,
                                               col::kDescripcion,
                                               col::kActivo,
                                               "CESTADO",
                                               "CESTADO_ULTIMA_DESCARGA",
                                               "CIMG_ESTADO_ULTIMA_DESCARGA",
                                               "CPTES_ENVIAR",
                                               "CIMG_ESTADO_ULTIMO_ENVIO",
                                               "CESTADO_ULTIMO_ENVIO"};

std::vector<std::string> FilaTerminal(TTablaCursor& tb) {
    std::vector<std::string> f;
    for (const auto& c : kCamposTerminal) {
        // CESTADO and each CIMG_ column hold images that are turned into text. For example,
        // "CIMG_ESTADO_ULTIMO_ENVIO" passes the prefix test rfind(...,0)==0, while
        // "CESTADO_ULTIMA_DESCARGA" is read as plain text.
        if (c == "CESTADO" || c.rfind("CIMG_", 0) == 0) {
            f.push_back(TextoImagen(ImagenCelda(tb, c)));
        } else {
            f.push_back(tb.Campo(c).Texto());
        }
    }
    return f;
}

// The settings the commands read and write; a per-terminal value has its terminal command.
const std::vector<std::string>& ClavesAjustes() {
    // This static list is built on the first call. It serves both ClaveDesconocida and the help
    // text of the CLAVE argument.
    static const std::vector<std::string> claves{
        kPeriodoActualizacion,           kURLBaseWS,         kCompanyId,     kCompanyCtrl,
        kFechaUltimaComprobacionVersion, kUmbralDerivaReloj, kCopiasCarpeta, kCopiasConservar};
    return claves;
}

std::string ClaveDesconocida(const std::string& clave) {
    const auto& claves = ClavesAjustes();
    // An empty result means the key is accepted, the same convention the option checkers use.
    if (std::find(claves.begin(), claves.end(), clave) != claves.end()) return {};
    std::string lista;
    for (const auto& k : claves)
        lista += (lista.empty() ? "" : ", ") + k;
    return TCli::Tr("ajuste desconocido '%1'; los ajustes son: %2", clave, lista);
}

// A store on a server is created by the server's administrator (ISC_USER, SYSDBA by default, and
// ISC_PASSWORD from the environment, never the command line), who then owns it; the program's own
// user (the settings' BaseDatos/Usuario) gets only the rights the program needs.
int InitDbServidor(TContexto& ctx, const std::string& ruta, const TAjustesImplementador& ajustes) {
    // The administrator's credentials are read from the environment only.
    const char* usuario = std::getenv("ISC_USER");
    const char* clave = std::getenv("ISC_PASSWORD");
    // An unset or empty ISC_USER falls back to SYSDBA.
    const std::string admin = usuario && *usuario ? usuario : "SYSDBA";
    // Without a password nothing is created, and the engine is not touched.
    if (!clave || !*clave) {
        ctx.ui.MensajeError(
            TCli::Tr("Para crear la base de datos %1 en el servidor hace falta su administrador: "
                     "ponga su contraseña en la variable de entorno ISC_PASSWORD (y su nombre en "
                     "ISC_USER si no es SYSDBA).",
                     ruta));
        return kFallo;
    }
    PrepararMotor(ajustes, ruta);
    CrearBaseDatos({ruta, admin, clave}, RutaScriptEsquema());
    std::cout << TCli::Tr("Base de datos creada: %1", ruta) << std::endl;
    // Names are compared without case, so a settings user "sysdba" matches the default SYSDBA.
    auto mayusculas = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    // When the program would connect as the administrator, no rights are granted. The store stays
    // created and the command still succeeds.
    if (mayusculas(ajustes.usuarioBD) == mayusculas(admin)) {
        std::cout
            << TCli::Tr(
                   "El programa se conecta como el administrador %1: cree un usuario propio del programa "
                   "y guárdelo con 'veltiemposync-cli db-user USUARIO'; después repita los permisos "
                   "con init-db sobre una copia nueva, o concédalos a mano.",
                   admin)
            << std::endl;
        return kOk;
    }
    TdmPrincipal dueno;
    dueno.Conectar({ruta, admin, clave});
    // The list of grants is taken before they are applied, only so it can be printed after the
    // connection is closed.
    const auto permisos = PermisosPrograma(dueno, ajustes.usuarioBD);
    ConcederPermisosPrograma(dueno, ajustes.usuarioBD);
    dueno.Desconectar();
    std::cout << TCli::Tr("Permisos concedidos al usuario del programa %1:", ajustes.usuarioBD) << "\n";
    for (const auto& p : permisos)
        std::cout << "  " << p << ";\n";
    std::cout << TCli::Tr(
                     "Si ese usuario aún no existe, créelo en el servidor como administrador (isql-fb sobre "
                     "security.db o cualquier base de datos del servidor), con una contraseña propia:")
              << "\n  " << SentenciaCrearUsuario(ajustes.usuarioBD) << ";\n"
              << TCli::Tr("y guarde esa contraseña en este equipo con: veltiemposync-cli db-user %1",
                          ajustes.usuarioBD)
              << std::endl;
    return kOk;
}

int InitDb(TContexto& ctx, const TArgumentos& a) {
    // Without a file the store goes where the program will look for it.
    const std::string ruta = !a.Posicionales().empty()      ? a.Posicionales()[0]
                             : !ctx.RutaBaseDatos().empty() ? ctx.RutaBaseDatos()
                                                            : RutaAplicacion() + kNombreBaseDatos;
    TAjustesImplementador ajustes =
        TAjustesImplementador::Leer(TAjustesImplementador::RutaPorDefecto(), ctx.dm.Protector());
    // A server path skips the local existence check and the absolute-path step.
    if (EsAlmacenRemoto(ruta)) return InitDbServidor(ctx, ruta, ajustes);
    std::filesystem::path absoluta = std::filesystem::absolute(ruta);
    // An existing file is never overwritten or opened.
    if (std::filesystem::exists(absoluta)) {
        ctx.ui.MensajeError(TCli::Tr("El fichero %1 ya existe; se deja como está.", absoluta.string()));
        return kFallo;
    }
    PrepararMotor(ajustes, absoluta); // the engine's settings of the new file, not of the default one
    // A local store is created as the settings' own database user with its password.
    CrearBaseDatos({absoluta.string(), ajustes.usuarioBD, ajustes.claveBD}, RutaScriptEsquema());
    std::cout << TCli::Tr("Base de datos creada: %1", absoluta.string()) << std::endl;
    return kOk;
}

int SettingsGet(TContexto& ctx, const TArgumentos& a) {
    const std::string clave = a.Posicional(0, "CLAVE");
    // Reading a setting needs the store opened by Iniciar. If that fails, the command fails.
    if (!ctx.Iniciar()) return kFallo;
    std::string defecto;
    // Only four keys have defaults. Any other unset key prints an empty line.
    if (clave == kPeriodoActualizacion) defecto = kTextoPeriodoPorDefecto;
    if (clave == kCopiasConservar) defecto = std::to_string(kCopiasConservarPorDefecto);
    if (clave == kURLBaseWS) defecto = ctx.ajustes.URLBaseWSPorDefecto();
    if (clave == kUmbralDerivaReloj) defecto = std::to_string(kUmbralDerivaRelojPorDefecto);
    std::string valor = LeerConfiguracion(ctx.dm, clave, defecto);
    // A stored companyCtrl is masked, but an unset one still prints empty, so set and unset can be
    // told apart without showing the value.
    if (clave == kCompanyCtrl && !valor.empty()) valor = "********";
    std::cout << valor << std::endl;
    return kOk;
}

int SettingsSet(TContexto& ctx, const TArgumentos& a) {
    const std::string clave = a.Posicional(0, "CLAVE");
    const std::string valor = a.Posicional(1, "VALOR");
    // Every value check comes before Iniciar, so a bad value fails as a usage error without
    // opening the store.
    if (clave == kUmbralDerivaReloj) {
        if (const std::string motivo = EnteroEntre(kUmbralDerivaReloj, 0, INT32_MAX)(valor); !motivo.empty())
            throw TErrorUso(motivo);
    }
    if (clave == kPeriodoActualizacion) {
        const auto periodo = LeerPeriodo(valor);
        // front() is reached only after a successful parse, so valor is not empty there. "5"
        // passes, "-1" fails on <0, and "+5" fails on the leading sign even if it parses.
        if (!periodo || *periodo < 0 || valor.front() == '+')
            throw TErrorUso(
                TCli::Tr("%1 admite un número entero de minutos, 0 o más", kPeriodoActualizacion));
    }
    // For companyCtrl the only accepted VALOR is "-". The real value is read later from standard
    // input.
    if (clave == kCompanyCtrl && valor != "-")
        throw TErrorUso(
            TCli::Tr("companyCtrl nunca se toma de la línea de órdenes: indique '-' y escríbalo, o "
                     "páselo por una tubería, en la entrada estándar"));
    if (const TResultado<void> valida = ValidarConfiguracion(clave, valor); !valida)
        throw TErrorUso(valida.Error());
    if (std::string rechazo = ValidarAjusteCopias(clave, valor); !rechazo.empty()) throw TErrorUso(rechazo);
    if (!ctx.Iniciar()) return kFallo;
    // The companyCtrl secret is read only after all checks and Iniciar, so a rejected command
    // never prompts. The "-" itself is never stored.
    GuardarConfiguracion(
        ctx.dm, clave,
        clave == kCompanyCtrl
            ? LeerSecretoDeEntrada(TCli::Tr("Código de control de la empresa: "), kCompanyCtrl)
            : valor);
    return kOk;
}

int Terminales(TContexto& ctx, const TArgumentos& a) {
    if (!ctx.Iniciar()) return kFallo;
    ImprimirTerminales(ctx, a.Bandera("json"));
    return kOk;
}

} // namespace

void ImprimirTerminales(TContexto& ctx, bool json, std::optional<int32_t> soloId) {
    TTablaCursor& tb = ctx.dm.tbTerminales;
    // The cursor's row is saved and restored at the end, so the walk leaves the caller's current
    // row unchanged.
    const int posicion = tb.Posicion();
    std::vector<std::vector<std::string>> filas;
    std::string salida = "[";
    std::vector<TEstadoTerminal> estados;
    // Statuses are computed once per call, and only for JSON, from the system clock and the update
    // period.
    if (json) estados = EstadoTerminales(ctx.dm, TRelojSistema().Ahora(), ctx.valores.PeriodoActualizacion);
    for (tb.Primero(); !tb.Eof(); tb.Siguiente()) {
        // A row with no id counts as 0. With soloId, every other row is skipped.
        const int32_t id = IdTerminalActual(tb).value_or(0);
        if (soloId && id != *soloId) continue;
        auto f = FilaTerminal(tb);
        if (json) {
            // filas.empty() marks the first object. Two terminals give "[\n  {…},\n  {…}\n]".
            salida += filas.empty() ? "\n  {" : ",\n  {";
            for (std::size_t i = 0; i < f.size(); ++i) {
                // ID and CPTES_ENVIAR are written as bare numbers; every other cell is quoted by
                // Json.
                const bool numero = kCamposTerminal[i] == col::kId || kCamposTerminal[i] == "CPTES_ENVIAR";
                salida += (i ? ", " : "") + Json(kCamposTerminal[i]) + ": " + (numero ? f[i] : Json(f[i]));
            }
            // Seconds the terminal's clock ran ahead at the latest download (null: never measured).
            const auto deriva = LeerDerivaReloj(ctx.dm, id);
            salida += ", \"DERIVA_RELOJ_S\": " + (deriva ? std::to_string(*deriva) : std::string("null"));
            // The same values as raw data, as `status --json` gives them.
            for (const auto& e : estados)
                if (e.id == id) salida += ", " + CamposJsonEstado(e);
            salida += "}";
        }
        filas.push_back(std::move(f));
    }
    tb.IrA(posicion);
    if (json) {
        // With no rows the output is "[]".
        std::cout << salida << (filas.empty() ? "]" : "\n]") << std::endl;
    } else {
        // There are ten headers, in the order of kCamposTerminal.
        ImprimirTabla({"ID", "COD. TERMINAL", "DESCRIPCION", "ACTIVO", "EST", "ULTIMA DESCARGA", "DES",
                       "PTES. ENVIAR", "ENV", "ULTIMO ENVIO"},
                      filas);
    }
}

void RegistrarComandosAlmacen(TTablaComandos& t) {
    // One CLAVE argument is shared by get and set. Its help lists the keys, and ClaveDesconocida
    // refuses any other key.
    const TArgumentoOrden clave{TCli::Tr("CLAVE"),
                                TCli::Tr("El nombre del ajuste: %1.",
                                         [] {
                                             std::string lista;
                                             for (const auto& k : ClavesAjustes())
                                                 lista += (lista.empty() ? "" : ", ") + k;
                                             return lista;
                                         }()),
                                false, ClaveDesconocida};
    t.push_back(
        {"init-db",
         TCli::Tr("Crea una base de datos nueva y vacía."),
         TCli::Tr("Crea una base de datos nueva y vacía con el guion del esquema: FICHERO, o la base de "
                  "datos que usan las demás órdenes (--database, o VelTiempoSync.gdb junto a este "
                  "programa). Nunca toca un fichero que ya existe."),
         {{TCli::Tr("FICHERO"), TCli::Tr("El fichero que se crea; no debe existir."), true}},
         {},
         InitDb});
    t.push_back(
        {"settings get",
         TCli::Tr("Muestra un ajuste o su valor por defecto."),
         TCli::Tr("Muestra un ajuste de la base de datos (CONFIGURACION), o su valor por defecto si no "
                  "está guardado. companyCtrl se muestra enmascarado."),
         {clave},
         {},
         SettingsGet});
    t.push_back(
        {"settings set",
         TCli::Tr("Guarda un ajuste."),
         TCli::Tr("Guarda un ajuste en la base de datos. companyCtrl admite '-' y lee el valor de la "
                  "entrada estándar (sin eco en un terminal), nunca de la línea de órdenes, y se guarda "
                  "protegido; una línea vacía se rechaza y no guarda nada."),
         {clave,
          {TCli::Tr("VALOR"),
           TCli::Tr("El valor (entre comillas si lleva espacios); '-' para companyCtrl.")}},
         {},
         SettingsSet});
    t.push_back({"terminals",
                 TCli::Tr("Lista los terminales con su estado."),
                 TCli::Tr("Lista los terminales por orden de clave con su estado de configuración, última "
                          "descarga, marcajes pendientes y último envío."),
                 {},
                 {{"json", "",
                   TCli::Tr("Escribe la tabla como un array JSON, con la deriva del reloj y el estado.")}},
                 Terminales});
}

} // namespace vts::cli
