// The state of every terminal as a monitoring system reads it: `status` and the daemon's status
// file.
#include "CamposEstado.h"
#include "Cli.h"
#include "EstadoTerminales.h"
#include "General.h"
#include "Reloj.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace vts::cli {
namespace {

// Gives an ISO date-time with zone, or JSON null when the value is absent.
std::string JsonFecha(const std::optional<TFechaHora>& fh) {
    return fh ? Json(FechaHoraISOConZona(*fh)) : "null";
}

// The exit code is kFallo as soon as any terminal has correcto false, whether or not --json is
// given. An empty list gives kOk.
int Status(TContexto& ctx, const TArgumentos& a) {
    if (!ctx.Iniciar()) return kFallo;
    const auto estados = EstadoTerminales(ctx.dm, TRelojSistema().Ahora(), ctx.valores.PeriodoActualizacion);
    bool correcto = true;
    for (const auto& e : estados)
        correcto = correcto && e.correcto;
    if (a.Bandera("json")) {
        std::cout << JsonEstado(estados) << std::endl;
    } else {
        std::vector<std::vector<std::string>> filas;
        const QLocale locale = LocaleOperador();
        for (const auto& e : estados) {
            // A missing date becomes an empty cell rather than a placeholder.
            auto fecha = [&locale](const std::optional<TFechaHora>& f) {
                return f ? TextoFechaHora(TValor(*f), locale) : std::string();
            };
            // The two error texts are joined with "; " only when both are non-empty. For example,
            // "timeout" and "" give just "timeout".
            filas.push_back({std::to_string(e.id), e.codigo, e.activo ? "S" : "N",
                             e.correcto ? TCli::Tr("OK") : TCli::Tr("FALLO"), fecha(e.ultimaDescarga),
                             std::to_string(e.marcajesUltimaDescarga), fecha(e.ultimoEnvio),
                             std::to_string(e.marcajesUltimoEnvio), std::to_string(e.pendientes),
                             fecha(e.ultimoContacto),
                             e.errorUltimaDescarga +
                                 (e.errorUltimaDescarga.empty() || e.errorUltimoEnvio.empty() ? "" : "; ") +
                                 e.errorUltimoEnvio});
        }
        ImprimirTabla({"ID", "COD. TERMINAL", "ACTIVO", TCli::Tr("ESTADO"), "ULTIMA DESCARGA", "DES",
                       "ULTIMO ENVIO", "ENV", "PTES.", TCli::Tr("ULTIMO CONTACTO"), TCli::Tr("ERRORES")},
                      filas);
    }
    return correcto ? kOk : kFallo;
}

} // namespace

// Returns the terminal's fields without braces, so JsonEstado can put id, code and description in
// front. secondsSinceContact is null when there has been no contact.
std::string CamposJsonEstado(const TEstadoTerminal& e) {
    return "\"active\": " + std::string(e.activo ? "true" : "false") +
           ", \"ok\": " + (e.correcto ? "true" : "false") +
           ", \"lastDownload\": {\"time\": " + JsonFecha(e.ultimaDescarga) +
           ", \"count\": " + std::to_string(e.marcajesUltimaDescarga) +
           ", \"error\": " + Json(e.errorUltimaDescarga) +
           "}, \"lastUpload\": {\"time\": " + JsonFecha(e.ultimoEnvio) +
           ", \"count\": " + std::to_string(e.marcajesUltimoEnvio) +
           ", \"error\": " + Json(e.errorUltimoEnvio) + "}, \"pending\": " + std::to_string(e.pendientes) +
           ", \"lastContact\": " + JsonFecha(e.ultimoContacto) + ", \"secondsSinceContact\": " +
           (e.segundosDesdeContacto ? std::to_string(*e.segundosDesdeContacto) : std::string("null"));
}

// The top-level ok repeats the fold used by Status. An empty list gives {"terminals": [], "ok":
// true}.
std::string JsonEstado(const std::vector<TEstadoTerminal>& estados) {
    std::string s = "{\"terminals\": [";
    bool primero = true;
    bool correcto = true;
    for (const auto& e : estados) {
        correcto = correcto && e.correcto;
        // The first element gets no leading comma; every later one is preceded by ",\n".
        s += primero ? "\n  {" : ",\n  {";
        primero = false;
        s += "\"id\": " + std::to_string(e.id) + ", \"code\": " + Json(e.codigo) +
             ", \"description\": " + Json(e.descripcion) + ", " + CamposJsonEstado(e) + "}";
    }
    s += primero ? "]" : "\n]";
    s += std::string(", \"ok\": ") + (correcto ? "true" : "false") + "}";
    return s;
}

// Reads the terminals' state at the moment of the call. Throws runtime_error when the temporary
// file cannot be written, and the rename replaces any earlier file.
void EscribirFicheroEstado(TContexto& ctx, const std::filesystem::path& fichero) {
    const auto estados = EstadoTerminales(ctx.dm, TRelojSistema().Ahora(), ctx.valores.PeriodoActualizacion);
    // Written aside and renamed, so a reader never sees half a file.
    const std::filesystem::path temporal = fichero.string() + ".tmp";
    {
        std::ofstream f(temporal, std::ios::trunc);
        f << JsonEstado(estados) << '\n';
        if (!f) throw std::runtime_error("cannot write " + temporal.string());
    }
    // Runs after the stream has closed at the end of the block, so the renamed file is complete.
    std::filesystem::rename(temporal, fichero);
}

void RegistrarComandosEstado(TTablaComandos& t) {
    t.push_back(
        {"status",
         TCli::Tr("El estado de cada terminal para un sistema de vigilancia."),
         TCli::Tr("El estado de cada terminal para un sistema de vigilancia: última descarga y último "
                  "envío (horas, cantidades, errores), marcajes pendientes y último contacto correcto. "
                  "Sale con 0 si cada terminal activo ha funcionado en los tres últimos periodos, 1 si "
                  "no."),
         {},
         {{"json", "", TCli::Tr("Escribe el estado como JSON, con horas ISO 8601.")}},
         Status});
}

} // namespace vts::cli
