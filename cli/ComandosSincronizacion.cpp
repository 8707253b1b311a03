// Commands of the synchronisation: one run, the punch search and resend, and the headless daemon.
#include "AjustesImplementador.h"
#include "Arranque.h"
#include "BusquedaMarcajes.h"
#include "CamposEstado.h"
#include "Cli.h"
#include "ConexionTerminal.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "General.h"
#include "MotorEmbebido.h"
#include "OperacionesPorDefecto.h"
#include "Periodo.h"
#include "ProgresoConsola.h"
#include "RepositorioTerminales.h"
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
class TVistaConsola : public TVistaPrincipal {
  public:
    explicit TVistaConsola(bool activa) : activa_(activa && SalidaErroresEsTerminal()) {}
    void BarraCambiada(EBarra b, int posicion, int maximo) override {
        barras_[static_cast<int>(b)] = {posicion, maximo};
        if (activa_) Dibujar();
    }
    void EstadoSincronizacion(bool s) override {
        if (s) {
            if (alEmpezar) alEmpezar();
            std::cerr << "SINCRONIZANDO..." << std::endl;
        } else {
            if (activa_) std::cerr << std::endl;
            if (alTerminar) alTerminar();
        }
    }
    std::function<void()> alEmpezar;  // before every run touches a terminal
    std::function<void()> alTerminar; // after every run

  private:
    void Dibujar() {
        // The captions of the main window's three bars.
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
int ResultadoEjecucion(TContexto& ctx, const TSincronizador& s) {
    int r = kOk;
    for (const auto& t : s.UltimaEjecucion())
        if (t.Fallido()) {
            ctx.ui.MensajeError(
                TCli::Tr("Terminal %1 (%2): %3", t.id, t.codigo,
                         t.Errores().empty() ? TCli::Tr("la descarga ha fallado") : t.Errores()));
            r = kFallo;
        }
    return r;
}

// A run's context over the CLI's store. `senales` (blocked before the store was opened) are the
// stop request: a run ends at its next safe point once one has arrived.
struct TSesion {
    TSesion(TContexto& c, TSenalesBloqueadas& senales, bool barras = true)
        : ctx(c), vista(barras), sincronizador({c.dm, c.ui, reloj, c.valores, OpcionesTransporteDe(c.ajustes),
                                                [&senales] { return senales.Pulsada(); }},
                                               OperacionesPorDefecto(aviso), &vista) {
        sincronizador.Temporizador().FijarIntervalo(MilisegundosPeriodo(c.valores.PeriodoActualizacion));
    }
    void InformarVersion() {
        if (aviso.Visible())
            ctx.ui.Mensaje(TCli::Tr("Hay una nueva versión de VelTiempoSync. Descárguela en %1",
                                    URLPaginaDescarga(ctx.ajustes.hostServicio)));
    }
    TContexto& ctx;
    TRelojSistema reloj;
    TAvisoNuevaVersion aviso;
    TVistaConsola vista;
    TSincronizador sincronizador;
};

TFiltroMarcajes Filtro(TContexto& ctx, const TArgumentos& a, EEstadoEnvio estadoPorDefecto) {
    TFiltroMarcajes f;
    f.idTerminal = IdTerminalActual(ctx.dm.tbTerminales).value_or(0);
    f.codUsuario = a.Opcion("usuario").value_or("");
    f.tipoIncidencia = a.Opcion("tipo").value_or("");
    f.descripcion = a.Opcion("descripcion").value_or("");
    // The forms were checked with the command line.
    for (const char* o : {"desde", "hasta"}) {
        if (auto v = a.Opcion(o)) {
            TFechaHora d;
            LeerFechaHoraISO(*v, d);
            (std::string(o) == "desde" ? f.desde : f.hasta) = d;
        }
    }
    f.estado = estadoPorDefecto;
    if (auto e = a.Opcion("estado")) {
        if (*e == "todos")
            f.estado = EEstadoEnvio::Todos;
        else if (*e == "pendiente")
            f.estado = EEstadoEnvio::Pendiente;
        else if (*e == "ok")
            f.estado = EEstadoEnvio::EnviadoOK;
        else if (*e == "error")
            f.estado = EEstadoEnvio::Error;
    }
    return f;
}

std::string ValorJson(const TValor& v) {
    if (v.EsNulo()) return "null";
    if (v.EsEntero()) return v.Texto();
    if (v.EsFechaHora()) return Json(FechaHoraISO(v.FechaHora()));
    return Json(v.Texto());
}

int Sync(TContexto& ctx, const TArgumentos& a) {
    TSenalesBloqueadas fin{SIGINT, SIGTERM}; // before the store is opened
    if (!ctx.Iniciar()) return kFallo;
    TSesion s(ctx, fin);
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

int Punches(TContexto& ctx, const TArgumentos& a) {
    const std::string id = a.Posicional(0, "ID");
    const QLocale locale = LocaleOperador();
    auto f = [&] {
        if (!ctx.Iniciar()) return std::optional<TFiltroMarcajes>();
        if (!IrATerminal(ctx, id)) return std::optional<TFiltroMarcajes>();
        return std::optional<TFiltroMarcajes>(Filtro(ctx, a, EEstadoEnvio::Pendiente));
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
                return v.EsFechaHora() ? TextoFechaHora(v, locale) : v.Texto();
            };
            filas.push_back({texto(col::kId), texto(col::kPersonId), texto(col::kTipoIncidencia),
                             texto(col::kFechaHora), texto(col::kFechaHoraEnviado),
                             texto(col::kMensajeErrorEnvio)});
        }
        ImprimirTabla(
            {"ID", "Cód. Usuario", "Tipo Inc.", "Hora Marcaje", "Hora Envío", "Descripción envío VelTiempo"},
            filas);
        std::cout << "Nº Registros: " << n << std::endl;
    }
    return kOk;
}

int Resend(TContexto& ctx, const TArgumentos& a) {
    const std::string id = a.Posicional(0, "ID");
    TSenalesBloqueadas fin{SIGINT, SIGTERM}; // before the store is opened
    if (!ctx.Iniciar() || !IrATerminal(ctx, id)) return kFallo;
    const TFiltroMarcajes f = Filtro(ctx, a, EEstadoEnvio::Error);
    const int32_t antes = EjecutarBusqueda(ctx.dm, f).encontrados;
    if (!MostrarReintentoEnvio(f, antes)) {
        std::cout << "Nº Registros: 0 " << TCli::Tr("(nada que volver a enviar)") << std::endl;
        return kOk;
    }
    std::cout << "Nº Registros: " << antes << std::endl;
    ctx.ui.ResponderSiATodo(a.Bandera("yes"));
    TSesion s(ctx, fin);
    const auto despues = ReintentarEnvio(ctx.dm, ctx.ui, f, [&] { s.sincronizador.Sincronizar(false); });
    if (!despues) return kOk; // the operator said No
    std::cout << TCli::Tr("Siguen rechazados tras el reenvío: %1", despues->encontrados) << std::endl;
    ctx.dm.tbTerminales.Refrescar();
    ImprimirTerminales(ctx, false, f.idTerminal);
    return ResultadoEjecucion(ctx, s.sincronizador);
}

int Daemon(TContexto& ctx, const TArgumentos& a) {
    int64_t periodoMs = 0; // 0: the configured period (the form was checked with the command line)
    if (auto v = a.Opcion("period-ms")) std::from_chars(v->data(), v->data() + v->size(), periodoMs);
    QCoreApplication* app = QCoreApplication::instance();
    TSenalesBloqueadas fin{SIGINT, SIGTERM}; // before the store is opened
    if (!ctx.Iniciar()) return kFallo;
    TSesion s(ctx, fin, false);
    // Beside the store; for a store on a server (no folder of it here), in the settings folder.
    const std::filesystem::path ficheroEstado =
        (EsAlmacenRemoto(ctx.valores.RutaBaseDatos)
             ? TAjustesImplementador::DirectorioConfiguracion()
             : std::filesystem::path(ctx.valores.RutaBaseDatos).parent_path()) /
        kNombreFicheroEstado;
    // Each run holds the store's run lock, as `sync` does, so a run started by hand waits for the
    // daemon's and the other way round. A stop request ends the wait; the run then stops before
    // its first terminal.
    TBloqueoEjecuciones bloqueo(ctx.valores.RutaBaseDatos);
    s.vista.alEmpezar = [&] {
        TomarBloqueoEjecuciones(bloqueo, [&fin] { return fin.Esperar(250); });
        // Another process may have changed the terminals since this daemon last read them.
        ctx.dm.tbTerminales.Refrescar();
        // The settings and the credential too: a repaired key file, codes entered again or changed
        // implementer's settings count from the next run, without a restart.
        try {
            ctx.dm.FijarProtector(TProteccionSecretos());
            ctx.ajustes =
                TAjustesImplementador::Leer(TAjustesImplementador::RutaPorDefecto(), ctx.dm.Protector());
            ConfigurarDriver(ctx.ajustes);
            s.sincronizador.Contexto().transporte = OpcionesTransporteDe(ctx.ajustes);
            TArranque::LeerValoresGuardados(ctx.dm, ctx.ajustes, ctx.valores);
        } catch (const std::exception& e) {
            diag::Error("ajustes",
                        std::string("settings not read again; the run uses the earlier ones: ") + e.what());
        }
    };
    // The lock goes before the status file is written: a reader that sees the file sees a run
    // that is over.
    s.vista.alTerminar = [&] {
        bloqueo.Soltar();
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
        if (fin.Pulsada()) app->quit();
    });
    vigia.start(200);
    if (periodoMs > 0) s.sincronizador.Temporizador().FijarIntervalo(periodoMs);
    std::cout << (periodoMs > 0
                      ? TCli::Tr("Servicio VelTiempoSync: sincroniza cada %1 ms (SIGINT o SIGTERM lo "
                                 "detienen).",
                                 periodoMs)
                      : TCli::Tr("Servicio VelTiempoSync: sincroniza cada %1 minutos (SIGINT o SIGTERM "
                                 "lo detienen).",
                                 ctx.valores.PeriodoActualizacion))
              << std::endl;
    ComprobarNuevaVersion(ctx.dm, s.reloj, ctx.valores, s.sincronizador.Contexto().transporte, false,
                          s.aviso);
    s.InformarVersion();
    if (a.Bandera("now")) s.sincronizador.bSincronizarClick();
    s.sincronizador.Temporizador().Habilitar(true);
    app->exec();
    std::cout << TCli::Tr("Servicio VelTiempoSync detenido.") << std::endl;
    return kOk;
}

} // namespace

// The punch search's filter (`estado`: the accepted states).
std::vector<TOpcionOrden> OpcionesFiltro(const TOpcionOrden& estado) {
    return {
        {"usuario", "X", TCli::Tr("Solo los marcajes de este código de usuario.")},
        {"desde", TCli::Tr("AAAA-MM-DD"), TCli::Tr("Solo los marcajes de este día o posteriores."),
         Fecha("--desde")},
        {"hasta", TCli::Tr("AAAA-MM-DD"), TCli::Tr("Solo los marcajes de este día o anteriores."),
         Fecha("--hasta")},
        {"tipo", "T", TCli::Tr("Solo los marcajes de este tipo de incidencia.")},
        estado,
        {"descripcion", "X", TCli::Tr("Solo los marcajes cuya respuesta de VelTiempo contiene este texto.")}};
}

void RegistrarComandosSincronizacion(TTablaComandos& t) {
    t.push_back(
        {"sync",
         TCli::Tr("Una sincronización: descarga y envía."),
         TCli::Tr("Una sincronización: cada terminal activo (o el indicado, que debe existir y estar "
                  "activo) descarga sus marcajes nuevos y envía los pendientes. Barras de progreso en "
                  "stderr; al final, la tabla de terminales."),
         {},
         {{"terminal", "ID", TCli::Tr("Solo este terminal (su ID), que debe estar activo."),
           ArgumentoTerminal().comprobar}},
         Sync});
    auto filtro = OpcionesFiltro({"estado", "todos|pendiente|ok|error",
                                  TCli::Tr("Los marcajes en este estado de envío (por defecto, pendiente)."),
                                  UnoDe("--estado", {"todos", "pendiente", "ok", "error"})});
    filtro.push_back({"json", "", TCli::Tr("Escribe {\"count\": N, \"rows\": [...]}.")});
    t.push_back(
        {"punches",
         TCli::Tr("Busca los marcajes de un terminal."),
         TCli::Tr("Busca los marcajes del terminal ID (estado 'pendiente' salvo que --estado diga otro) "
                  "y los muestra con su número."),
         {ArgumentoTerminal()},
         filtro,
         Punches});
    filtro = OpcionesFiltro(
        {"estado", "error", TCli::Tr("Solo se vuelven a enviar los rechazados."), [](const std::string& v) {
             return v == "error" ? std::string()
                                 : TCli::Tr("solo se vuelven a enviar los marcajes "
                                            "rechazados (--estado error)");
         }});
    filtro.push_back({"yes", "", TCli::Tr("Responde Sí a la pregunta.")});
    t.push_back({"resend",
                 TCli::Tr("Vuelve a enviar los marcajes rechazados de un terminal."),
                 TCli::Tr("Vuelve a dejar pendientes los marcajes rechazados del terminal ID que cumplen el "
                          "filtro y sincroniza ese terminal. Pregunta antes, salvo con --yes."),
                 {ArgumentoTerminal()},
                 filtro,
                 Resend});
    t.push_back(
        {"daemon",
         TCli::Tr("Sincroniza cada periodo hasta SIGINT o SIGTERM."),
         TCli::Tr("Sincroniza cada periodo configurado hasta SIGINT o SIGTERM, que lo terminan tras la "
                  "sincronización en curso; tras cada sincronización reescribe "
                  "veltiemposync-estado.json junto a la base de datos."),
         {},
         {{"now", "", TCli::Tr("Sincroniza una vez al empezar.")},
          {"period-ms", "N", TCli::Tr("Sustituye el periodo configurado, en milisegundos (para pruebas)."),
           [](const std::string& v) {
               return EnteroEntre("--period-ms", 1, INT64_MAX)(v).empty()
                          ? std::string()
                          : TCli::Tr("--period-ms admite un número positivo de milisegundos, no '%1'", v);
           }}},
         Daemon});
}

} // namespace vts::cli
