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
#include "LecturaSecreta.h"
#include "ProgresoConsola.h"
#include "Reloj.h"

#include <algorithm>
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

bool ExisteTipo(Contexto& ctx, const std::string& codigo) {
    TTablaCursor& tipos = ctx.dm.tbTiposTerminales;
    const int posicion = tipos.Posicion();
    bool existe = false;
    for (tipos.Primero(); !tipos.Eof() && !existe; tipos.Siguiente())
        existe = tipos.Campo(col::kCodigo).Texto() == codigo;
    tipos.IrA(posicion);
    return existe;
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
    if (activo && *activo != "S" && *activo != "N") throw ErrorUso("--activo takes S or N");
    if (conexion && !conexion->empty() && *conexion != "IP" && *conexion != "COM" && *conexion != "USB")
        throw ErrorUso("--conexion takes IP, COM or USB");
    int32_t id = 0;
    if (!Preparar(ctx, texto, id)) return kFallo;
    const auto tipo = a.Opcion("tipo");
    if (tipo && !tipo->empty() && !ExisteTipo(ctx, *tipo)) {
        ctx.ui.MensajeError("Unknown terminal type '" + *tipo + "' (not in TIPOS_TERMINALES)");
        return kFallo;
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
            LeerTextoCredencial(
                *clave == "-" ? LeerSecretoDeEntrada("Clave de comunicación (usuario:clave): ") : *clave));
    }
    ImprimirTerminales(ctx, false, id);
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
        std::to_string(r.procesados) + " records read, " + std::to_string(r.anadidos) + " new punches stored";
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
        ctx.ui.MensajeError("The terminal did not start the download");
        return kFallo;
    case TFinDescargaCompleta::Cancelada:
        ctx.ui.MensajeError("Download cancelled: " + cuenta + " (they stay stored).");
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
        ctx.ui.MensajeError("Tipo de terminal no configurado para leer su reloj");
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
            ctx.ui.MensajeError(ConCausa("No se pudo leer el reloj del terminal", texto));
            return false;
        }
        std::cout << "Terminal: " << hora << "\nEquipo:   " << FechaHoraISO(reloj.Ahora())
                  << "\nDeriva:   " << (*deriva > 0 ? "+" : "") << *deriva << " s" << std::endl;
        return true;
    };
    if (!mostrar()) return kFallo;
    if (!a.Bandera("set")) return kOk;
    ctx.ui.ResponderSiATodo(a.Bandera("yes"));
    if (!ctx.ui.Pregunta("¿Poner el reloj del terminal en la hora de este equipo?")) return kFallo;
    if (!biblioteca.SetDeviceClock(terminal.Numero(), FechaHoraISO(reloj.Ahora().SinFraccion()).c_str())) {
        std::string texto;
        biblioteca.GetLastError(texto);
        ctx.ui.MensajeError(ConCausa("No se pudo poner en hora el reloj del terminal", texto));
        return kFallo;
    }
    return mostrar() ? kOk : kFallo;
}

} // namespace

void RegistrarComandosTerminal(TablaComandos& t) {
    t.push_back(
        {"terminal set",
         "ID [--activo S|N] [--tipo CODE] [--id-terminal N] [--conexion IP|COM|USB] [--direccion TEXT]\n"
         "    [--clave-comunicacion USER:PASS|-]",
         "Edits how a terminal is reached; an empty value clears a column. A COM address may be a device "
         "path (/dev/ttyUSB0). --clave-comunicacion stores the terminal's communication password protected "
         "(\"-\" reads it from standard input without echo; an empty value removes it); the terminal is "
         "then signed in before every command. An active terminal must pass the "
         "checks of the terminal dialog (type, number, connection type, address): a failed check prints "
         "its message, stores nothing and exits 1. Without --activo an inactive terminal is offered "
         "activation, as the dialog does.",
         TerminalSet});
    t.push_back(
        {"terminal test", "ID",
         "Tests the connection to a terminal with its stored values and prints the outcome; exit 1 when the "
         "test failed.",
         TerminalTest});
    t.push_back(
        {"terminal clock", "ID [--set] [--yes]",
         "Reads the terminal's clock and shows it beside this machine's and the drift in seconds "
         "(kept for `terminals --json`). --set sets the terminal's clock to this machine's local time "
         "(asks unless --yes).",
         TerminalClock});
    t.push_back(
        {"download", "ID [--json]",
         "Downloads the punches the terminal holds as new, stores those not stored yet, resets the "
         "terminal's new-record marks and prints the terminal row. Exit 1 when the row records an error. "
         "Ctrl-C (or SIGTERM) cancels: the punches stored so far stay and no mark is cleared.",
         Download});
    t.push_back(
        {"download-all", "ID",
         "Downloads every punch the terminal holds (not only the new ones) and stores those not stored yet; "
         "the terminal's marks are left as they are. The terminal must be active. Ctrl-C cancels: the "
         "punches stored so far stay.",
         DownloadAll});
}

} // namespace vts::cli
