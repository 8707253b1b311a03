// Commands on one terminal: the connection test, its clock, the download phase alone and the full
// download.
#include "AjustesTerminal.h"
#include "Cli.h"
#include "ConexionTerminal.h"
#include "ConfiguracionTerminal.h"
#include "ContextoSincronizacion.h"
#include "DescargaCompleta.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "FaseDescarga.h"
#include "ProgresoConsola.h"
#include "Reloj.h"
#include "RepositorioTerminales.h"
#include "Textos.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <unistd.h>

namespace vts::cli {
namespace {

// The terminal's stored communication password; false, with the message, when it cannot be opened.
bool Credencial(TContexto& ctx, int32_t id, TCredencialTerminal& credencial) {
    const auto leida = LeerCredencialTerminal(ctx.dm, id);
    if (!leida) {
        ctx.ui.MensajeError(kClaveComunicacionIlegible);
        return false;
    }
    credencial = *leida;
    return true;
}

// The operator's text as it is (its cause, when known, already in the operator's words); the
// library's own description of the failure, in English, goes to the log for the administrator, so
// the operator's line stays in one language.
std::string ConCausa(const std::string& texto, const std::string& causa) {
    if (!causa.empty()) diag::Info("terminal", causa);
    return texto;
}

// Runs the stored-settings connection test for one terminal. The result line goes to stdout when
// the test passes and to stderr when it fails, and the exit status follows the same flag.
int TerminalTest(TContexto& ctx, const TArgumentos& a) {
    int32_t id = 0;
    // PrepararTerminal fills `id` from the ID argument. When it returns false, the command ends
    // with kFallo and prints nothing more here; the other commands below begin the same way.
    if (!PrepararTerminal(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    TCredencialTerminal credencial;
    if (!Credencial(ctx, id, credencial)) return kFallo;
    // ProbarConexion gets a silent interaction rather than the console, so the line printed below
    // is the test's only output.
    TInteraccionSilenciosa silencio;
    const TResultadoPrueba r = ProbarConexion(ctx.dm.tbTerminales, silencio, BibliotecaAnviz(), credencial);
    (r.correcta ? std::cout : std::cerr) << ConCausa(r.mensaje, r.causa) << std::endl;
    return r.correcta ? kOk : kFallo;
}

// A progress view that draws only the download bar; calls for any other bar return at once.
// `maximo_` starts at -1, so the first call always sets the maximum, and later calls touch it only
// when it changes. For example, (Descarga, 0, 50) then (Descarga, 10, 50) sets the maximum to 50
// once and moves to 0, then 10.
class TVistaDescarga : public TVistaSincronizacion {
  public:
    void BarraCambiada(EBarra barra, int posicion, int maximo) override {
        if (barra != EBarra::Descarga) return;
        if (maximo != maximo_) barra_.Maximo(maximo_ = maximo);
        barra_.Posicion(posicion);
    }

  private:
    TBarraConsola barra_{"Descarga:"};
    int maximo_ = -1;
};

// Runs only the download phase. It blocks SIGINT and SIGTERM so that they request cancellation,
// checks that the terminal is active, runs the phase, and then prints the terminal's row. Success
// or failure is read back from that row, not from the phase.
int Download(TContexto& ctx, const TArgumentos& a) {
    TSenalesBloqueadas senal{SIGINT, SIGTERM}; // before the store is opened
    int32_t id = 0;
    if (!PrepararTerminal(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    // As a run and the full download: an inactive terminal is not reached.
    if (!TerminalActivo(ctx.dm.tbTerminales)) {
        ctx.ui.MensajeError(textos::kTerminalNoActivo);
        return kFallo;
    }
    {
        // The inner scope ends the view, its bars and the sync context before the terminal row is
        // printed below.
        TVistaDescarga vista;
        TBarrasProgreso barras(&vista);
        TRelojSistema reloj;
        TContextoSincronizacion sinc{ctx.dm, ctx.ui, reloj, ctx.valores, barras, {}, {}};
        // The lambda is the phase's cancellation check: it turns true once SIGINT or SIGTERM has
        // arrived at the blocked set held by `senal`.
        EjecutarFaseDescarga(sinc, BibliotecaAnviz(), [&] { return senal.Pulsada(); });
    }
    ImprimirTerminales(ctx, a.Bandera("json"), id);
    const TFilaEstadoTerminal estado = LeerEstadoFila(ctx.dm.tbTerminales);
    // A count of -1 is how the row records a failed download, and the row's error text is then the
    // message. Any other count, 0 included, means success.
    if (estado.marcajesUltimaDescarga != -1) return kOk;
    ctx.ui.MensajeError(estado.errorUltimaDescarga);
    return kFallo;
}

// Passes the full download's progress to a console bar, and reports cancellation once SIGINT or
// SIGTERM has arrived at `senal`, which must outlive the observer.
class TObservadorConsola : public TObservadorDescargaCompleta {
  public:
    TObservadorConsola(TInteraccionConsola& ui, TSenalesBloqueadas& senal) : ui_(ui), senal_(senal) {}
    bool Cancelada() override { return senal_.Pulsada(); }
    void Maximo(int32_t total) override { barra_.Maximo(total); }
    void Posicion(int32_t procesados) override { barra_.Posicion(procesados); }

  private:
    TInteraccionConsola& ui_;
    TSenalesBloqueadas& senal_;
    TBarraConsola barra_{"Descargando TODOS los marcajes:"};
};

// Downloads every record on the terminal. ComprobarDescargaCompleta must pass first. The terminal
// table is re-read after the download whether it succeeds or throws, and then the way the download
// ended chooses the message and the exit status.
int DownloadAll(TContexto& ctx, const TArgumentos& a) {
    TSenalesBloqueadas senal{SIGINT, SIGTERM}; // before the store is opened
    int32_t id = 0;
    if (!PrepararTerminal(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    TTablaCursor& tb = ctx.dm.tbTerminales;
    TInteraccionComando avisos(ctx.ui, true);
    if (!ComprobarDescargaCompleta(tb, avisos)) return kFallo;
    TResultadoDescargaCompleta r;
    {
        TObservadorConsola observador(ctx.ui, senal);
        // The original exception always propagates: a failure while re-reading is only logged, so
        // it cannot replace the download's own error.
        try {
            r = DescargarTodosMarcajes(ctx.dm, TRelojSistema(), observador);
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
    // Re-read so that the row printed on success shows the values the download stored.
    tb.Refrescar();
    // For example, procesados 120 and anadidos 5 give "120 registros leídos, 5 marcajes nuevos
    // guardados".
    const std::string cuenta =
        TCli::Tr("%1 registros leídos, %2 marcajes nuevos guardados", r.procesados, r.anadidos);
    switch (r.fin) {
    case EFinDescargaCompleta::Completada:
        // A review warning is shown but does not fail the command; a review error fails it and
        // carries the counts.
        if (!r.revision.aviso.empty()) ctx.ui.MensajeError(r.revision.aviso);
        if (!r.revision.error.empty()) {
            ctx.ui.MensajeError(r.revision.error + ": " + cuenta + ".");
            return kFallo;
        }
        std::cout << "Se han descargado TODOS los marcajes. " << cuenta << "." << std::endl;
        ImprimirTerminales(ctx, false, id);
        return kOk;
    case EFinDescargaCompleta::ErrorConexion:
        ctx.ui.MensajeError(ConCausa(r.error, r.causa));
        return kFallo;
    case EFinDescargaCompleta::InicioFallido:
        ctx.ui.MensajeError(TCli::Tr("El terminal no ha iniciado la descarga"));
        return kFallo;
    // Cancellation exits with failure even though the records saved up to then are kept.
    case EFinDescargaCompleta::Cancelada:
        ctx.ui.MensajeError(TCli::Tr("Descarga cancelada: %1 (quedan guardados).", cuenta));
        return kFallo;
    }
    // Reached only when `r.fin` holds a value outside the four cases above.
    return kFallo;
}

// Reads the terminal's clock and the drift from this computer's clock, and with --set writes this
// computer's time to the terminal and then measures again. Only terminals for which EsAnviz() is
// true are handled; others fail before any connection.
int TerminalClock(TContexto& ctx, const TArgumentos& a) {
    int32_t id = 0;
    if (!PrepararTerminal(ctx, a.Posicional(0, "ID"), id)) return kFallo;
    TDatosTerminal terminal = TDatosTerminal::De(ctx.dm.tbTerminales);
    if (!terminal.EsAnviz()) {
        ctx.ui.MensajeError(TCli::Tr("Tipo de terminal no configurado para leer su reloj"));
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
    // Constructed only after a successful connection, and it lives until the function returns, on
    // every return path below.
    const TDesconexionAlSalir desconexion(biblioteca);
    const TRelojSistema reloj;
    // Measures and prints the terminal time, this computer's time and the drift. When the
    // measurement fails, the library's last error goes to the log and the lambda returns false.
    // The drift gets a "+" only when positive: 3 prints "+3", -2 prints "-2" and 0 prints "0".
    auto mostrar = [&] {
        std::string hora;
        const auto deriva = MedirDerivaReloj(ctx.dm, biblioteca, terminal, reloj, &hora);
        if (!deriva) {
            std::string texto;
            biblioteca.GetLastError(texto);
            ctx.ui.MensajeError(ConCausa(TCli::Tr("No se pudo leer el reloj del terminal"), texto));
            return false;
        }
        std::cout << TCli::Tr("Terminal: %1\nEquipo:   %2\nDeriva:   %3 s", hora, FechaHoraISO(reloj.Ahora()),
                              (*deriva > 0 ? "+" : "") + std::to_string(*deriva))
                  << std::endl;
        return true;
    };
    if (!mostrar()) return kFallo;
    // Without --set the command only reads.
    if (!a.Bandera("set")) return kOk;
    // --yes is passed on before the question, so the confirmation can be answered without typing.
    ctx.ui.ResponderSiATodo(a.Bandera("yes"));
    // Declining the question exits with failure and leaves the clock unchanged.
    if (!ctx.ui.Pregunta(TCli::Tr("¿Poner el reloj del terminal en la hora de este equipo?"))) return kFallo;
    // The fraction of a second is dropped before the time is formatted as ISO text for the
    // library.
    if (!biblioteca.SetDeviceClock(terminal.Numero(), FechaHoraISO(reloj.Ahora().SinFraccion()).c_str())) {
        std::string texto;
        biblioteca.GetLastError(texto);
        ctx.ui.MensajeError(ConCausa(TCli::Tr("No se pudo poner en hora el reloj del terminal"), texto));
        return kFallo;
    }
    // Measures again, so the output shows the drift after the change.
    return mostrar() ? kOk : kFallo;
}

} // namespace

// Registers the configuration commands first, then these four. The table's order is the order in
// which the program's help lists the commands.
void RegistrarComandosTerminal(TTablaComandos& t) {
    RegistrarComandosConfiguracionTerminal(t);
    t.push_back(
        {"terminal test",
         TCli::Tr("Prueba la conexión con un terminal."),
         TCli::Tr("Prueba la conexión con un terminal con sus valores guardados y muestra el resultado; "
                  "sale con 1 si la prueba ha fallado."),
         {ArgumentoTerminal()},
         {},
         TerminalTest});
    t.push_back({"terminal clock",
                 TCli::Tr("Lee el reloj del terminal y su deriva; lo pone en hora."),
                 TCli::Tr("Lee el reloj del terminal y lo muestra junto al de este equipo y la deriva en "
                          "segundos (guardada para `terminals --json`)."),
                 {ArgumentoTerminal()},
                 {{"set", "",
                   TCli::Tr("Pone el reloj del terminal en la hora local de este equipo (pregunta antes).")},
                  {"yes", "", TCli::Tr("Responde Sí a la pregunta de --set.")}},
                 TerminalClock});
    t.push_back(
        {"download",
         TCli::Tr("Descarga los marcajes nuevos de un terminal activo."),
         TCli::Tr("Descarga los marcajes que el terminal tiene como nuevos, guarda los que aún no están "
                  "guardados, borra las marcas de nuevos del terminal y muestra la fila del terminal. "
                  "El terminal debe estar activo. Sale con 1 si la fila registra un error. Ctrl-C (o "
                  "SIGTERM) cancela: los marcajes guardados hasta entonces se quedan y no se borra "
                  "ninguna marca."),
         {ArgumentoTerminal()},
         {{"json", "", TCli::Tr("Escribe la fila del terminal como JSON.")}},
         Download});
    t.push_back(
        {"download-all",
         TCli::Tr("Descarga todos los marcajes de un terminal activo."),
         TCli::Tr("Descarga todos los marcajes que tiene el terminal (no solo los nuevos) y guarda los "
                  "que aún no están guardados; las marcas del terminal quedan como estaban. El "
                  "terminal debe estar activo. Ctrl-C cancela: los marcajes guardados hasta entonces "
                  "se quedan."),
         {ArgumentoTerminal()},
         {},
         DownloadAll});
}

} // namespace vts::cli
