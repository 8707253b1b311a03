// Commands on a terminal's configuration: how it is reached, with the terminal dialog's checks,
// and what is stored.
#include "AjustesTerminal.h"
#include "Cli.h"
#include "ConfiguracionTerminal.h"
#include "General.h"
#include "LecturaSecreta.h"
#include "RepositorioTerminales.h"
#include "TextoUtf8.h"

#include "DefectosTerminal.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace vts::cli {
namespace {

// The form of a communication password: "USUARIO:CLAVE" with a password, each part as long as the
// terminal's sign-in takes. The text is never shown: it may be the password.
bool EsCredencial(const std::string& texto) {
    // Only the first colon splits, so the password may contain ':'. "op:1234" passes when both
    // parts fit kLongitudCredencialTerminal; "op:" fails because nothing follows the colon, and
    // text with no colon fails.
    const auto dosPuntos = texto.find(':');
    return dosPuntos != std::string::npos && dosPuntos <= kLongitudCredencialTerminal &&
           texto.size() > dosPuntos + 1 && texto.size() - dosPuntos - 1 <= kLongitudCredencialTerminal;
}

std::string FormaCredencial() {
    // The limit is printed inside the form text, so every message that shows the form states the
    // same limit.
    return TCli::Tr("USUARIO:CLAVE (con clave; hasta %1 caracteres cada parte)", kLongitudCredencialTerminal);
}

// The options that set a value of the terminal's row, besides --activo.
constexpr std::pair<const char*, EDatoTerminal> kOpcionesDato[] = {
    {"tipo", EDatoTerminal::TipoTerminal},
    {"id-terminal", EDatoTerminal::IdTerminal},
    {"conexion", EDatoTerminal::TipoConexion},
    {"direccion", EDatoTerminal::DireccionConexion}};

int TerminalSet(TContexto& ctx, const TArgumentos& a) {
    const std::string texto = a.Posicional(0, "ID");
    const auto activo = a.Opcion("activo");
    int32_t id = 0;
    // PrepararTerminal turns the ID text into id. A false result ends the command before any check
    // or edit, and the edits below act on the current row of tbTerminales.
    if (!PrepararTerminal(ctx, texto, id)) return kFallo;
    TTablaCursor& tb = ctx.dm.tbTerminales;
    // A text longer than its column would be cut when stored: refused whole instead.
    for (const auto& [opcion, dato] : kOpcionesDato) {
        const auto v = a.Opcion(opcion);
        // A width of 0 means no limit is known, so that check is skipped. Length counts UTF-8
        // characters, not bytes: "Almacén" is 7.
        const std::size_t ancho = AnchoDatoTerminal(tb, dato);
        if (v && ancho > 0 && utf8::Longitud(*v) > ancho)
            throw TErrorUso(
                TCli::Tr("--%1 admite como mucho %2 caracteres, no %3", opcion, ancho, utf8::Longitud(*v)));
    }
    const auto tipo = a.Opcion("tipo");
    // An empty --tipo is not checked against TIPOS_TERMINALES, because it clears the column.
    if (tipo && !tipo->empty()) {
        const auto tipos = LeerTiposTerminal(ctx.dm);
        if (std::none_of(tipos.begin(), tipos.end(),
                         [&](const TTipoTerminal& t) { return t.codigo == *tipo; })) {
            std::string lista;
            for (const auto& t : tipos)
                lista += (lista.empty() ? "" : ", ") + t.codigo;
            ctx.ui.MensajeError(
                TCli::Tr("Tipo de terminal desconocido '%1'; los tipos válidos son: %2", *tipo, lista));
            return kFallo;
        }
    }
    // The password is read and checked before anything is stored.
    std::optional<TCredencialTerminal> credencial;
    if (const auto clave = a.Opcion("clave-comunicacion")) {
        std::string textoClave = *clave;
        // Only a value read from standard input is checked here. A value on the command line
        // already passed the option's checker; an empty one goes to LeerTextoCredencial.
        if (*clave == "-") {
            textoClave = LeerSecretoDeEntrada(TCli::Tr("Clave de comunicación (usuario:clave): "),
                                              "--clave-comunicacion");
            if (!EsCredencial(textoClave))
                throw std::runtime_error(
                    TCli::Tr("--clave-comunicacion: la línea de la entrada estándar no tiene la forma %1; no "
                             "se ha guardado nada.",
                             FormaCredencial()));
        }
        credencial = LeerTextoCredencial(textoClave);
    }
    // Editing starts only after every check, so any refusal before this point leaves the row
    // untouched.
    tb.Editar();
    // Any value other than "S" means inactive. The option checker allows only S or N.
    if (activo) AsignarActivoTerminal(tb, *activo == "S");
    for (const auto& [opcion, dato] : kOpcionesDato)
        if (auto v = a.Opcion(opcion)) AsignarDatoTerminal(tb, dato, *v);
    // --activo is the operator's answer already; without it the dialog's question is asked.
    TInteraccionComando ui(ctx.ui, activo.has_value());
    // The row and the password are stored together or not at all.
    if (!GuardarTerminal(ctx.dm, ui, credencial)) {
        // If storing fails, the pending edit is dropped so the row keeps its stored values.
        tb.Cancelar();
        return kFallo;
    }
    // Only this terminal's row is printed, as a table, to confirm the change.
    ImprimirTerminales(ctx, false, id);
    return kOk;
}

// A terminal's stored configuration under the terminal dialog's captions; the communication
// password only as whether one is stored.
int TerminalShow(TContexto& ctx, const TArgumentos& a) {
    int32_t id = 0;
    if (!PrepararTerminal(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    const TTablaCursor& tb = ctx.dm.tbTerminales;
    const TConfiguracionTerminal t = LeerConfiguracionFila(tb);
    std::string nombreTipo;
    for (const TTipoTerminal& tipo : LeerTiposTerminal(ctx.dm))
        if (tipo.codigo == t.tipoTerminal) nombreTipo = tipo.nombre;
    // Only the presence of a stored value under this terminal's key is tested. The value itself is
    // never read into the output.
    const bool conClave = !LeerConfiguracion(ctx.dm, ClaveCredencialTerminal(id), "").empty();
    if (a.Bandera("json")) {
        // The fields under the store's own names, as `terminals --json` writes them.
        std::string json = "{";
        // Null becomes null and integers stay unquoted; everything else is quoted. The trailing ",
        // " is safe because the fixed fields always follow.
        for (const auto& [nombre, v] : ValoresConfiguracionFila(tb))
            json += Json(nombre) + ": " +
                    (v.EsNulo()     ? "null"
                     : v.EsEntero() ? v.Texto()
                                    : Json(v.Texto())) +
                    ", ";
        std::cout << json << "\"NOMBRE_TIPO_TERMINAL\": " << (nombreTipo.empty() ? "null" : Json(nombreTipo))
                  << ", \"CLAVE_COMUNICACION\": " << (conClave ? "true" : "false") << "}" << std::endl;
        return kOk;
    }
    // The terminal dialog's captions.
    std::vector<std::vector<std::string>> lineas{
        {"ID:", std::to_string(t.id)},
        {"Cód. Terminal VelTiempo:", t.codigo},
        {"Descripción:", t.descripcion},
        {"Activo:", t.activo ? "S" : "N"},
        {"Tipo de Terminal:", t.tipoTerminal + (nombreTipo.empty() ? "" : " (" + nombreTipo + ")")},
        {"Id. Terminal:", t.idTerminal},
        {"Tipo Conexión:", t.tipoConexion},
        {"Dirección:", t.direccionConexion}};
    lineas.push_back(
        {TCli::Tr("Clave de comunicación:"), conClave ? TCli::Tr("guardada") : TCli::Tr("ninguna")});
    // Padding counts UTF-8 characters, so accented captions line up. The widest caption gets one
    // space; if that is "Cód. Terminal VelTiempo:" (24), then "ID:" gets 22.
    std::size_t ancho = 0;
    for (const auto& l : lineas)
        ancho = std::max(ancho, utf8::Longitud(l[0]));
    for (const auto& l : lineas)
        std::cout << l[0] << std::string(ancho - utf8::Longitud(l[0]) + 1, ' ') << l[1] << '\n';
    std::cout << std::flush;
    return kOk;
}

} // namespace

void RegistrarComandosConfiguracionTerminal(TTablaComandos& t) {
    // Each option checker returns an empty string to accept a value. Any other text is the refusal
    // message.
    t.push_back(
        {"terminal set",
         TCli::Tr("Cambia cómo se llega a un terminal y si está activo."),
         TCli::Tr("Cambia cómo se llega a un terminal; un valor vacío borra la columna. Un terminal activo "
                  "debe pasar las comprobaciones del diálogo del terminal (tipo, número, tipo de conexión, "
                  "dirección): si una falla, muestra su mensaje, no guarda nada y sale con 1. Sin --activo, "
                  "a un terminal inactivo se le ofrece activarlo, como hace el diálogo. Un valor con otra "
                  "forma, o más largo que su columna, se rechaza entero (sale con 2) y no se guarda nada."),
         {ArgumentoTerminal()},
         {{"activo", "S|N", TCli::Tr("Activa (S) o desactiva (N) el terminal."),
           UnoDe("--activo", {"S", "N"})},
          {"tipo", TCli::Tr("CÓDIGO"), TCli::Tr("El tipo de terminal: un código de TIPOS_TERMINALES.")},
          {"id-terminal", "N",
           TCli::Tr("El número del terminal: entero decimal de 0 a %1.", kNumeroTerminalMaximo),
           [](const std::string& v) {
               // Every call to the terminal takes this number; text that is not one would become 0.
               return v.empty() || EsNumeroTerminalValido(v)
                          ? std::string()
                          : TCli::Tr(
                                "--id-terminal admite el número del terminal (entero decimal de 0 a %1), "
                                "no '%2'",
                                kNumeroTerminalMaximo, v);
           }},
          {"conexion", "IP|COM|USB", TCli::Tr("El tipo de conexión."),
           UnoDe("--conexion", {"IP", "COM", "USB"}, true)},
          {"direccion", TCli::Tr("TEXTO"),
           TCli::Tr("La dirección: IP[:PUERTO] para IP; COM1 a COM8, o la ruta de un dispositivo "
                    "(/dev/ttyUSB0), para COM.")},
          {"clave-comunicacion", TCli::Tr("USUARIO:CLAVE|-"),
           TCli::Tr(
               "Guarda protegida la clave de comunicación del terminal, que desde entonces inicia sesión "
               "antes de cada orden; '-' la lee de la entrada estándar (sin eco), un valor vacío la "
               "quita."),
           [](const std::string& v) {
               // A value passes when it is empty (to remove the password), "-" (read later in
               // TerminalSet) or a complete USUARIO:CLAVE.
               return v.empty() || v == "-" || EsCredencial(v)
                          ? std::string()
                          : TCli::Tr(
                                "--clave-comunicacion admite %1, '-' para leerla de la entrada estándar o "
                                "un valor vacío para quitarla",
                                FormaCredencial());
           }}},
         TerminalSet});
    // terminal show takes the same terminal argument as terminal set and changes nothing.
    t.push_back({"terminal show",
                 TCli::Tr("Muestra la configuración guardada de un terminal."),
                 TCli::Tr("Muestra la configuración guardada de un terminal: tipo, número, tipo de conexión, "
                          "dirección y si tiene guardada una clave de comunicación (nunca la clave)."),
                 {ArgumentoTerminal()},
                 {{"json", "", TCli::Tr("Escribe la configuración como un objeto JSON.")}},
                 TerminalShow});
}

} // namespace vts::cli
