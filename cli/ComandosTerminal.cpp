// Commands on one terminal: its configuration with the dialog's checks, the connection test, the
// download phase alone and the full download.
#include "AjustesTerminal.h"
#include "Cli.h"
#include "ConexionTerminal.h"
#include "ConfiguracionTerminal.h"
#include "ContextoSincronizacion.h"
#include "DescargaCompleta.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "FaseDescarga.h"
#include "General.h"
#include "LecturaSecreta.h"
#include "ProgresoConsola.h"
#include "Reloj.h"
#include "TextoUtf8.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <unistd.h>

namespace vts::cli {
namespace {

// The operator seam of a command whose messages are failures (stderr); questions go to the console
// unless the command line already answered them.
class InteraccionComando : public Interaccion {
  public:
    InteraccionComando(InteraccionConsola& consola, bool sinPreguntas)
        : consola_(consola), sinPreguntas_(sinPreguntas) {}
    void Mensaje(const std::string& t) override { consola_.MensajeError(t); }
    void MensajeError(const std::string& t) override { consola_.MensajeError(t); }
    bool Pregunta(const std::string& t) override { return !sinPreguntas_ && consola_.Pregunta(t); }
    void ProcesarMensajes() override { consola_.ProcesarMensajes(); }

  private:
    InteraccionConsola& consola_;
    bool sinPreguntas_;
};

// Starts the store and stands the terminal cursor on the row with that ID.
bool Preparar(Contexto& ctx, const std::string& texto, int32_t& id) {
    if (!ctx.Iniciar() || !IrATerminal(ctx, texto)) return false;
    id = static_cast<int32_t>(ctx.dm.tbTerminales.Campo(col::kId).Entero());
    return true;
}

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

// The terminal's stored communication password; false, with the message, when it cannot be opened.
bool Credencial(Contexto& ctx, int32_t id, TCredencialTerminal& credencial) {
    const auto leida = LeerCredencialTerminal(ctx.dm, id);
    if (!leida) {
        ctx.ui.MensajeError(kClaveComunicacionIlegible);
        return false;
    }
    credencial = *leida;
    return true;
}

// The row's text and, when the library knows it, why.
std::string ConCausa(const std::string& texto, const std::string& causa) {
    return causa.empty() ? texto : texto + " (" + causa + ")";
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
    if (!Preparar(ctx, texto, id)) return kFallo;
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
    if (!Preparar(ctx, a.Posicional(0, "ID"), id)) return kFallo;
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

int TerminalTest(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {}, {});
    int32_t id = 0;
    if (!Preparar(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    TCredencialTerminal credencial;
    if (!Credencial(ctx, id, credencial)) return kFallo;
    InteraccionSilenciosa silencio;
    const TResultadoPrueba r = ProbarConexion(ctx.dm.tbTerminales, silencio, BibliotecaAnviz(), credencial);
    (r.correcta ? std::cout : std::cerr) << ConCausa(r.mensaje, r.causa) << std::endl;
    return r.correcta ? kOk : kFallo;
}

class VistaDescarga : public VistaSincronizacion {
  public:
    void BarraCambiada(TBarra barra, int posicion, int maximo) override {
        if (barra != TBarra::Descarga) return;
        if (maximo != maximo_) barra_.Maximo(maximo_ = maximo);
        barra_.Posicion(posicion);
    }

  private:
    TBarraConsola barra_{"Descarga:"};
    int maximo_ = -1;
};

int Download(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {}, {"json"});
    TSenalesBloqueadas senal{SIGINT, SIGTERM}; // before the store is opened
    int32_t id = 0;
    if (!Preparar(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    {
        VistaDescarga vista;
        TBarrasProgreso barras(&vista);
        RelojSistema reloj;
        TContextoSincronizacion sinc{ctx.dm, ctx.ui, reloj, ctx.valores, barras, {}, {}};
        EjecutarFaseDescarga(sinc, BibliotecaAnviz(), [&] { return senal.Pulsada(); });
    }
    ImprimirTerminales(ctx, a.Bandera("json"), id);
    TTablaCursor& tb = ctx.dm.tbTerminales;
    if (tb.Campo(col::kNumMarcajesUltimaDescarga).Entero() != -1) return kOk;
    ctx.ui.MensajeError(tb.Campo(col::kMensajeErrorUltimaDescarga).Texto());
    return kFallo;
}

class ObservadorConsola : public TObservadorDescargaCompleta {
  public:
    ObservadorConsola(InteraccionConsola& ui, TSenalesBloqueadas& senal) : ui_(ui), senal_(senal) {}
    void ProcesarMensajes() override { ui_.ProcesarMensajes(); }
    bool Cancelada() override { return senal_.Pulsada(); }
    void Maximo(int32_t total) override { barra_.Maximo(total); }
    void Posicion(int32_t procesados) override { barra_.Posicion(procesados); }

  private:
    InteraccionConsola& ui_;
    TSenalesBloqueadas& senal_;
    TBarraConsola barra_{"Descargando TODOS los marcajes:"};
};

int DownloadAll(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {}, {});
    TSenalesBloqueadas senal{SIGINT, SIGTERM}; // before the store is opened
    int32_t id = 0;
    if (!Preparar(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    TTablaCursor& tb = ctx.dm.tbTerminales;
    InteraccionComando avisos(ctx.ui, true);
    if (!ComprobarDescargaCompleta(tb, avisos)) return kFallo;
    TResultadoDescargaCompleta r;
    {
        ObservadorConsola observador(ctx.ui, senal);
        try {
            r = DescargarTodosMarcajes(ctx.dm, RelojSistema(), observador);
        } catch (...) {
            // The attempt's time is stored also after a failure, as the main window's refresh does.
            try {
                tb.Refrescar();
            } catch (...) {
                diag::Error("descarga completa",
                            "re-reading the terminal table: " + diag::TextoExcepcionActual());
            }
            throw;
        }
    }
    tb.Refrescar();
    const std::string cuenta =
        Cli::Tr("%1 registros leídos, %2 marcajes nuevos guardados", r.procesados, r.anadidos);
    switch (r.fin) {
    case TFinDescargaCompleta::Completada:
        if (!r.revision.aviso.empty()) ctx.ui.MensajeError(r.revision.aviso);
        if (!r.revision.error.empty()) {
            ctx.ui.MensajeError(r.revision.error + ": " + cuenta + ".");
            return kFallo;
        }
        std::cout << "Se han descargado TODOS los marcajes. " << cuenta << "." << std::endl;
        ImprimirTerminales(ctx, false, id);
        return kOk;
    case TFinDescargaCompleta::ErrorConexion:
        ctx.ui.MensajeError(ConCausa(r.error, r.causa));
        return kFallo;
    case TFinDescargaCompleta::InicioFallido:
        ctx.ui.MensajeError(Cli::Tr("El terminal no ha iniciado la descarga"));
        return kFallo;
    case TFinDescargaCompleta::Cancelada:
        ctx.ui.MensajeError(Cli::Tr("Descarga cancelada: %1 (quedan guardados).", cuenta));
        return kFallo;
    }
    return kFallo;
}

int TerminalClock(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {}, {"set", "yes"});
    int32_t id = 0;
    if (!Preparar(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    TDatosTerminal terminal = TDatosTerminal::De(ctx.dm.tbTerminales);
    if (!terminal.EsAnviz()) {
        ctx.ui.MensajeError(Cli::Tr("Tipo de terminal no configurado para leer su reloj"));
        return kFallo;
    }
    if (!Credencial(ctx, id, terminal.credencial)) return kFallo;
    TBibliotecaAnviz& biblioteca = BibliotecaAnviz();
    std::string causa;
    const std::string error = ConectarTerminal(terminal, biblioteca, &causa);
    if (!error.empty()) {
        ctx.ui.MensajeError(ConCausa(error, causa));
        return kFallo;
    }
    const TDesconexionAlSalir desconexion(biblioteca);
    const RelojSistema reloj;
    auto mostrar = [&] {
        std::string hora;
        const auto deriva = MedirDerivaReloj(ctx.dm, biblioteca, terminal, reloj, &hora);
        if (!deriva) {
            std::string texto;
            biblioteca.GetLastError(texto);
            ctx.ui.MensajeError(ConCausa(Cli::Tr("No se pudo leer el reloj del terminal"), texto));
            return false;
        }
        std::cout << Cli::Tr("Terminal: %1\nEquipo:   %2\nDeriva:   %3 s", hora, FechaHoraISO(reloj.Ahora()),
                             (*deriva > 0 ? "+" : "") + std::to_string(*deriva))
                  << std::endl;
        return true;
    };
    if (!mostrar()) return kFallo;
    if (!a.Bandera("set")) return kOk;
    ctx.ui.ResponderSiATodo(a.Bandera("yes"));
    if (!ctx.ui.Pregunta(Cli::Tr("¿Poner el reloj del terminal en la hora de este equipo?"))) return kFallo;
    if (!biblioteca.SetDeviceClock(terminal.Numero(), FechaHoraISO(reloj.Ahora().SinFraccion()).c_str())) {
        std::string texto;
        biblioteca.GetLastError(texto);
        ctx.ui.MensajeError(ConCausa(Cli::Tr("No se pudo poner en hora el reloj del terminal"), texto));
        return kFallo;
    }
    return mostrar() ? kOk : kFallo;
}

} // namespace

void RegistrarComandosTerminal(TablaComandos& t) {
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
    t.push_back(
        {"terminal test", "ID",
         Cli::Tr("Prueba la conexión con un terminal con sus valores guardados y muestra el resultado; "
                 "sale con 1 si la prueba ha fallado."),
         TerminalTest});
    t.push_back(
        {"terminal clock", Cli::Tr("ID [--set] [--yes]"),
         Cli::Tr("Lee el reloj del terminal y lo muestra junto al de este equipo y la deriva en segundos "
                 "(guardada para `terminals --json`). --set pone el reloj del terminal en la hora local "
                 "de este equipo (pregunta antes, salvo con --yes)."),
         TerminalClock});
    t.push_back(
        {"download", Cli::Tr("ID [--json]"),
         Cli::Tr("Descarga los marcajes que el terminal tiene como nuevos, guarda los que aún no están "
                 "guardados, borra las marcas de nuevos del terminal y muestra la fila del terminal. "
                 "Sale con 1 si la fila registra un error. Ctrl-C (o SIGTERM) cancela: los marcajes "
                 "guardados hasta entonces se quedan y no se borra ninguna marca."),
         Download});
    t.push_back(
        {"download-all", "ID",
         Cli::Tr("Descarga todos los marcajes que tiene el terminal (no solo los nuevos) y guarda los que "
                 "aún no están guardados; las marcas del terminal quedan como estaban. El terminal debe "
                 "estar activo. Ctrl-C cancela: los marcajes guardados hasta entonces se quedan."),
         DownloadAll});
}

} // namespace vts::cli
