// Commands of the synchronisation: one run, the punch search and resend, and the headless daemon.
#include "BusquedaMarcajes.h"
#include "Cli.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "General.h"
#include "OperacionesPorDefecto.h"
#include "Periodo.h"
#include "ProgresoConsola.h"
#include "Sincronizador.h"
#include "Textos.h"

#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace vts::cli {
namespace {

// The three progress values as bars on one stderr line, redrawn in place.
class VistaConsola : public VistaPrincipal {
  public:
    explicit VistaConsola(bool activa) : activa_(activa && SalidaErroresEsTerminal()) {}
    void BarraCambiada(TBarra b, int posicion, int maximo) override {
        barras_[static_cast<int>(b)] = {posicion, maximo};
        if (activa_) Dibujar();
    }
    void EstadoSincronizacion(bool s) override {
        if (s) {
            std::cerr << "SINCRONIZANDO..." << std::endl;
        } else {
            if (activa_) std::cerr << std::endl;
            if (alTerminar) alTerminar();
        }
    }
    std::function<void()> alTerminar; // after every run

  private:
    void Dibujar() {
        static const char* nombres[] = {"Terminales:", "Descarga:", "Envío a VelTiempo:"};
        std::string linea = "\r";
        for (int i = 0; i < 3; ++i) {
            auto [p, m] = barras_[i];
            linea += TextoBarra(nombres[i], p, m, 10) + "  ";
        }
        std::cerr << linea << std::flush;
    }
    bool activa_;
    std::pair<int, int> barras_[3]{{0, 100}, {0, 100}, {0, 100}};
};

// Exit status of a command that ran synchronisations: a failed terminal fails the command, with its
// stored error texts on stderr.
int ResultadoEjecucion(Contexto& ctx, const TSincronizador& s) {
    int r = kOk;
    for (const auto& t : s.UltimaEjecucion())
        if (t.Fallido()) {
            ctx.ui.MensajeError("Terminal " + std::to_string(t.id) + " (" + t.codigo + "): " +
                                (t.Errores().empty() ? std::string("la descarga ha fallado") : t.Errores()));
            r = kFallo;
        }
    return r;
}

// A run's context over the CLI's store. `senales` (blocked before the store was opened) are the
// stop request: a run ends at its next safe point once one has arrived.
struct Sesion {
    Sesion(Contexto& c, TSenalesBloqueadas& senales, bool barras = true)
        : ctx(c), vista(barras), sincronizador({c.dm, c.ui, reloj, c.valores, OpcionesTransporteDe(c.ajustes),
                                                [&senales] { return senales.Pulsada(); }},
                                               OperacionesPorDefecto(aviso), &vista) {
        sincronizador.Temporizador().FijarIntervalo(MilisegundosPeriodo(c.valores.PeriodoActualizacion));
    }
    void InformarVersion() {
        if (aviso.Visible())
            ctx.ui.Mensaje("Hay una nueva versión de VelTiempoSync. Descárguela en " +
                           URLPaginaDescarga(ctx.ajustes.hostServicio));
    }
    Contexto& ctx;
    RelojSistema reloj;
    TAvisoNuevaVersion aviso;
    VistaConsola vista;
    TSincronizador sincronizador;
};

const std::vector<std::string> kOpcionesFiltro{"usuario", "desde", "hasta", "tipo", "estado", "descripcion"};

TFiltroMarcajes Filtro(Contexto& ctx, const Argumentos& a, TEstadoEnvio estadoPorDefecto) {
    TFiltroMarcajes f;
    f.idTerminal = static_cast<int32_t>(ctx.dm.tbTerminales.Campo("ID").Entero());
    f.codUsuario = a.Opcion("usuario").value_or("");
    f.tipoIncidencia = a.Opcion("tipo").value_or("");
    f.descripcion = a.Opcion("descripcion").value_or("");
    for (const char* o : {"desde", "hasta"}) {
        if (auto v = a.Opcion(o)) {
            TFechaHora d;
            if (!LeerFechaHoraISO(*v, d) || v->size() != 10)
                throw ErrorUso(std::string("--") + o + " takes YYYY-MM-DD");
            (std::string(o) == "desde" ? f.desde : f.hasta) = d;
        }
    }
    f.estado = estadoPorDefecto;
    if (auto e = a.Opcion("estado")) {
        if (*e == "todos")
            f.estado = TEstadoEnvio::Todos;
        else if (*e == "pendiente")
            f.estado = TEstadoEnvio::Pendiente;
        else if (*e == "ok")
            f.estado = TEstadoEnvio::EnviadoOK;
        else if (*e == "error")
            f.estado = TEstadoEnvio::Error;
        else
            throw ErrorUso("--estado takes todos, pendiente, ok or error");
    }
    return f;
}

std::string ValorJson(const TValor& v) {
    if (v.EsNulo()) return "null";
    if (v.EsEntero()) return v.Texto();
    if (v.EsFechaHora()) return Json(FechaHoraISO(v.FechaHora()));
    return Json(v.Texto());
}

int Sync(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {"terminal"}, {});
    TSenalesBloqueadas fin{SIGINT, SIGTERM}; // before the store is opened
    if (!ctx.Iniciar()) return kFallo;
    Sesion s(ctx, fin);
    if (auto id = a.Opcion("terminal")) {
        if (!IrATerminal(ctx, *id)) return kFallo;
        if (!TerminalActivo(ctx.dm.tbTerminales)) {
            ctx.ui.MensajeError(textos::kTerminalNoActivo);
            return kFallo;
        }
        s.sincronizador.bSincronizarTerminalClick();
    } else {
        s.sincronizador.bSincronizarClick();
    }
    ctx.dm.tbTerminales.Refrescar();
    ImprimirTerminales(ctx, false);
    s.InformarVersion();
    return ResultadoEjecucion(ctx, s.sincronizador);
}

int Punches(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, kOpcionesFiltro, {"json"});
    const std::string id = a.Posicional(0, "ID");
    auto f = [&] {
        if (!ctx.Iniciar()) return std::optional<TFiltroMarcajes>();
        if (!IrATerminal(ctx, id)) return std::optional<TFiltroMarcajes>();
        return std::optional<TFiltroMarcajes>(Filtro(ctx, a, TEstadoEnvio::Pendiente));
    }();
    if (!f) return kFallo;
    const TResultadoBusqueda r = EjecutarBusqueda(ctx.dm, *f);
    const int32_t n = r.encontrados;
    TConsulta& q = *r.filas;
    if (a.Bandera("json")) {
        std::cout << "{\"count\": " << n << ", \"rows\": [";
        bool primera = true;
        for (; !q.Eof(); q.Siguiente()) {
            std::cout << (primera ? "\n  {" : ",\n  {");
            primera = false;
            for (std::size_t i = 0; i < q.Columnas().size(); ++i)
                std::cout << (i ? ", " : "") << Json(q.Columnas()[i]) << ": " << ValorJson(q.Fila()[i]);
            std::cout << "}";
        }
        std::cout << (primera ? "]}" : "\n]}") << std::endl;
    } else {
        std::vector<std::vector<std::string>> filas;
        for (; !q.Eof(); q.Siguiente()) {
            auto texto = [&](const char* c) {
                const TValor& v = q.Campo(c);
                return v.EsFechaHora() ? FechaHoraISO(v.FechaHora()) : v.Texto();
            };
            filas.push_back({texto("ID"), texto("PERSON_ID"), texto("TIPO_INCIDENCIA"), texto("FECHA_HORA"),
                             texto("FECHA_HORA_ENVIADO"), texto("MENSAJE_ERROR_ENVIO")});
        }
        ImprimirTabla(
            {"ID", "Cód. Usuario", "Tipo Inc.", "Hora Marcaje", "Hora Envío", "Descripción envío VelTiempo"},
            filas);
        std::cout << "Nº Registros: " << n << std::endl;
    }
    return kOk;
}

int Resend(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, kOpcionesFiltro, {"yes"});
    const std::string id = a.Posicional(0, "ID");
    if (auto e = a.Opcion("estado"); e && *e != "error")
        throw ErrorUso("only refused punches (--estado error) are sent again");
    TSenalesBloqueadas fin{SIGINT, SIGTERM}; // before the store is opened
    if (!ctx.Iniciar() || !IrATerminal(ctx, id)) return kFallo;
    const TFiltroMarcajes f = Filtro(ctx, a, TEstadoEnvio::Error);
    const int32_t antes = EjecutarBusqueda(ctx.dm, f).encontrados;
    if (!MostrarReintentoEnvio(f, antes)) {
        std::cout << "Nº Registros: 0 (nothing to send again)" << std::endl;
        return kOk;
    }
    std::cout << "Nº Registros: " << antes << std::endl;
    ctx.ui.ResponderSiATodo(a.Bandera("yes"));
    Sesion s(ctx, fin);
    const auto despues = ReintentarEnvio(ctx.dm, ctx.ui, f, [&] { s.sincronizador.Sincronizar(false); });
    if (!despues) return kOk; // the operator said No
    std::cout << "Still refused after the resend: " << despues->encontrados << std::endl;
    ctx.dm.tbTerminales.Refrescar();
    ImprimirTerminales(ctx, false, f.idTerminal);
    return ResultadoEjecucion(ctx, s.sincronizador);
}

int Daemon(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {"period-ms"}, {"now"});
    int64_t periodoMs = 0; // 0: the configured period
    if (auto v = a.Opcion("period-ms")) {
        const auto [ultimo, ec] = std::from_chars(v->data(), v->data() + v->size(), periodoMs);
        if (ec != std::errc() || ultimo != v->data() + v->size() || periodoMs <= 0)
            throw ErrorUso("--period-ms takes a positive number of milliseconds");
    }
    int argc = 1;
    char nombre[] = "veltiemposync-cli";
    char* argv[] = {nombre, nullptr};
    QCoreApplication app(argc, argv);
    TSenalesBloqueadas fin{SIGINT, SIGTERM}; // before the store is opened
    if (!ctx.Iniciar()) return kFallo;
    Sesion s(ctx, fin, false);
    const std::filesystem::path ficheroEstado =
        std::filesystem::path(ctx.valores.RutaBaseDatos).parent_path() / kNombreFicheroEstado;
    s.vista.alTerminar = [&] {
        try {
            EscribirFicheroEstado(ctx, ficheroEstado);
        } catch (...) {
            diag::Error("estado", "writing " + ficheroEstado.string() + ": " + diag::TextoExcepcionActual());
        }
    };
    // Runs are synchronous on this thread: a signal during a run ends it at its next safe point
    // (between terminals or upload batches), then the loop below ends the program.
    QTimer vigia;
    vigia.callOnTimeout([&] {
        if (fin.Pulsada()) app.quit();
    });
    vigia.start(200);
    if (periodoMs > 0) s.sincronizador.Temporizador().FijarIntervalo(periodoMs);
    std::cout << "VelTiempoSync daemon: synchronising every "
              << (periodoMs > 0 ? std::to_string(periodoMs) + " ms"
                                : std::to_string(ctx.valores.PeriodoActualizacion) + " minutes")
              << " (SIGINT or SIGTERM stops it)." << std::endl;
    ComprobarNuevaVersion(ctx.dm, s.reloj, ctx.valores, s.sincronizador.Contexto().transporte, false,
                          s.aviso);
    s.InformarVersion();
    if (a.Bandera("now")) s.sincronizador.bSincronizarClick();
    s.sincronizador.Temporizador().Habilitar(true);
    app.exec();
    std::cout << "VelTiempoSync daemon stopped." << std::endl;
    return kOk;
}

} // namespace

void RegistrarComandosSincronizacion(TablaComandos& t) {
    t.push_back(
        {"sync", "[--terminal ID]",
         "One synchronisation run: every active terminal (or the one given, which must exist and be active) "
         "downloads its new punches and sends the pending ones. Progress bars on stderr; the terminal table "
         "at "
         "the end.",
         Sync});
    t.push_back(
        {"punches",
         "ID [--usuario X] [--desde YYYY-MM-DD] [--hasta YYYY-MM-DD] [--tipo T] "
         "[--estado todos|pendiente|ok|error] [--descripcion X] [--json]",
         "Searches the punches of terminal ID (state 'pendiente' unless --estado says otherwise) and prints "
         "them with their count. --json prints {\"count\": N, \"rows\": [...]}.",
         Punches});
    t.push_back(
        {"resend", "ID [--usuario X] [--desde ..] [--hasta ..] [--tipo T] [--descripcion X] [--yes]",
         "Makes the refused punches of terminal ID that match the filter pending again and synchronises that "
         "terminal. Asks first unless --yes.",
         Resend});
    t.push_back(
        {"daemon", "[--now] [--period-ms N]",
         "Synchronises every configured period until SIGINT or SIGTERM, which end it after the current run. "
         "--now runs once at start; --period-ms replaces the configured period (for trials).",
         Daemon});
}

} // namespace vts::cli
