// Commands on a terminal's configuration: how it is reached, with the terminal dialog's checks,
// and what is stored.
#include "AjustesTerminal.h"
#include "Cli.h"
#include "ConfiguracionTerminal.h"
#include "Esquema.h"
#include "General.h"
#include "LecturaSecreta.h"
#include "TextoUtf8.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace vts::cli {
namespace {

// A decimal 32-bit integer and nothing else.
bool EsNumeroTerminal(const std::string& texto) {
    int32_t n = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    return ec == std::errc() && fin == texto.data() + texto.size();
}

// The codes of TIPOS_TERMINALES in key order.
std::vector<std::string> TiposTerminal(Contexto& ctx) {
    TTablaCursor& tipos = ctx.dm.tbTiposTerminales;
    const int posicion = tipos.Posicion();
    std::vector<std::string> codigos;
    for (tipos.Primero(); !tipos.Eof(); tipos.Siguiente())
        codigos.push_back(tipos.Campo(col::kCodigo).Texto());
    tipos.IrA(posicion);
    return codigos;
}

int TerminalSet(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {"activo", "tipo", "id-terminal", "conexion", "direccion", "clave-comunicacion"}, {});
    const std::string texto = a.Posicional(0, "ID");
    const auto activo = a.Opcion("activo");
    const auto conexion = a.Opcion("conexion");
    const auto numero = a.Opcion("id-terminal");
    if (activo && *activo != "S" && *activo != "N") throw ErrorUso(Cli::Tr("--activo admite S o N"));
    if (conexion && !conexion->empty() && *conexion != "IP" && *conexion != "COM" && *conexion != "USB")
        throw ErrorUso(Cli::Tr("--conexion admite IP, COM o USB"));
    // Every call to the terminal takes this number; text that is not one would silently become 0.
    if (numero && !numero->empty() && !EsNumeroTerminal(*numero))
        throw ErrorUso(
            Cli::Tr("--id-terminal admite el número del terminal (entero decimal), no '%1'", *numero));
    int32_t id = 0;
    if (!PrepararTerminal(ctx, texto, id)) return kFallo;
    const auto tipo = a.Opcion("tipo");
    if (tipo && !tipo->empty()) {
        const auto tipos = TiposTerminal(ctx);
        if (std::find(tipos.begin(), tipos.end(), *tipo) == tipos.end()) {
            std::string lista;
            for (const auto& t : tipos)
                lista += (lista.empty() ? "" : ", ") + t;
            ctx.ui.MensajeError(
                Cli::Tr("Tipo de terminal desconocido '%1'; los tipos válidos son: %2", *tipo, lista));
            return kFallo;
        }
    }
    TTablaCursor& tb = ctx.dm.tbTerminales;
    tb.Editar();
    const std::pair<const char*, const char*> columnas[] = {{"activo", col::kActivo},
                                                            {"tipo", col::kTipoTerminal},
                                                            {"id-terminal", col::kIdTerminal},
                                                            {"conexion", col::kTipoConexion},
                                                            {"direccion", col::kDireccionConexion}};
    for (const auto& [opcion, columna] : columnas)
        if (auto v = a.Opcion(opcion)) tb.Asignar(columna, v->empty() ? TValor() : TValor(*v));
    // --activo is the operator's answer already; without it the dialog's question is asked.
    InteraccionComando ui(ctx.ui, activo.has_value());
    if (!GuardarTerminal(tb, ui)) {
        tb.Cancelar();
        return kFallo;
    }
    if (const auto clave = a.Opcion("clave-comunicacion")) {
        GuardarCredencialTerminal(
            ctx.dm, id,
            LeerTextoCredencial(*clave == "-"
                                    ? LeerSecretoDeEntrada(Cli::Tr("Clave de comunicación (usuario:clave): "))
                                    : *clave));
    }
    ImprimirTerminales(ctx, false, id);
    return kOk;
}

// A terminal's stored configuration under the terminal dialog's captions; the communication
// password only as whether one is stored.
int TerminalShow(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {}, {"json"});
    int32_t id = 0;
    if (!PrepararTerminal(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    TTablaCursor& tb = ctx.dm.tbTerminales;
    const std::string tipo = tb.Campo(col::kTipoTerminal).Texto();
    std::string nombreTipo;
    TTablaCursor& tipos = ctx.dm.tbTiposTerminales;
    const int posicion = tipos.Posicion();
    for (tipos.Primero(); !tipos.Eof(); tipos.Siguiente())
        if (tipos.Campo(col::kCodigo).Texto() == tipo) nombreTipo = tipos.Campo("NOMBRE").Texto();
    tipos.IrA(posicion);
    const bool conClave = !LeerConfiguracion(ctx.dm, ClaveCredencialTerminal(id), "").empty();
    struct Fila {
        const char* columna;
        const char* rotulo;
    };
    static const Fila filas[] = {{col::kId, "ID"},
                                 {col::kCodTerminalVelTiempo, "Cód. Terminal VelTiempo"},
                                 {col::kDescripcion, "Descripción"},
                                 {col::kActivo, "Activo"},
                                 {col::kTipoTerminal, "Tipo de Terminal"},
                                 {col::kIdTerminal, "Id. Terminal"},
                                 {col::kTipoConexion, "Tipo Conexión"},
                                 {col::kDireccionConexion, "Dirección"}};
    if (a.Bandera("json")) {
        std::string json = "{";
        for (const auto& f : filas) {
            const TValor& v = tb.Campo(f.columna);
            json += Json(f.columna) + ": " +
                    (v.EsNulo()     ? "null"
                     : v.EsEntero() ? v.Texto()
                                    : Json(v.Texto())) +
                    ", ";
        }
        std::cout << json << "\"NOMBRE_TIPO_TERMINAL\": " << (nombreTipo.empty() ? "null" : Json(nombreTipo))
                  << ", \"CLAVE_COMUNICACION\": " << (conClave ? "true" : "false") << "}" << std::endl;
        return kOk;
    }
    std::vector<std::vector<std::string>> lineas;
    for (const auto& f : filas) {
        std::string valor = tb.Campo(f.columna).Texto();
        if (std::string(f.columna) == col::kTipoTerminal && !nombreTipo.empty())
            valor += " (" + nombreTipo + ")";
        lineas.push_back({std::string(f.rotulo) + ":", valor});
    }
    lineas.push_back(
        {Cli::Tr("Clave de comunicación:"), conClave ? Cli::Tr("guardada") : Cli::Tr("ninguna")});
    std::size_t ancho = 0;
    for (const auto& l : lineas)
        ancho = std::max(ancho, utf8::Longitud(l[0]));
    for (const auto& l : lineas)
        std::cout << l[0] << std::string(ancho - utf8::Longitud(l[0]) + 1, ' ') << l[1] << '\n';
    std::cout << std::flush;
    return kOk;
}

} // namespace

void RegistrarComandosConfiguracionTerminal(TablaComandos& t) {
    t.push_back(
        {"terminal set",
         Cli::Tr("ID [--activo S|N] [--tipo CÓDIGO] [--id-terminal N] [--conexion IP|COM|USB] "
                 "[--direccion TEXTO]\n    [--clave-comunicacion USUARIO:CLAVE|-]"),
         Cli::Tr("Cambia cómo se llega a un terminal; un valor vacío borra la columna. --tipo admite los "
                 "códigos de TIPOS_TERMINALES; --id-terminal, el número del terminal (entero decimal). "
                 "Una dirección COM puede ser la ruta de un dispositivo (/dev/ttyUSB0). "
                 "--clave-comunicacion guarda protegida la clave de comunicación del terminal (\"-\" la "
                 "lee de la entrada estándar sin eco; un valor vacío la quita); desde entonces se "
                 "inicia sesión en el terminal antes de cada orden. Un terminal activo debe pasar las "
                 "comprobaciones del diálogo del terminal (tipo, número, tipo de conexión, dirección): "
                 "si una falla, muestra su mensaje, no guarda nada y sale con 1. Sin --activo, a un "
                 "terminal inactivo se le ofrece activarlo, como hace el diálogo."),
         TerminalSet});
    t.push_back({"terminal show", Cli::Tr("ID [--json]"),
                 Cli::Tr("Muestra la configuración guardada de un terminal: tipo, número, tipo de conexión, "
                         "dirección y si tiene guardada una clave de comunicación (nunca la clave)."),
                 TerminalShow});
}

} // namespace vts::cli
