// A long punch history (B4, B5): its filling, the terminals' status fields and the punch search.
#include "AlmacenBench.h"
#include "Arranque.h"
#include "BusquedaMarcajes.h"
#include "ConteoMarcajes.h"
#include "Escenarios.h"
#include "General.h"
#include "Interaccion.h"
#include "Reloj.h"
#include "Sentencia.h"

#include <cstdio>

namespace vts::bench {

namespace {

// The median time of `repeticiones` (11 by default) warm passes.
template <typename F> double MedianaDePasadas(const TOpciones& op, F&& pasada) {
    std::vector<double> tiempos;
    // The count is read on each turn, 11 when not given; the default gives the median as the 6th
    // of 11 sorted times.
    for (int64_t r = 0; r < op.Entero("repeticiones", 11); ++r) {
        const TCronometro crono;
        pasada();
        tiempos.push_back(crono.Segundos());
    }
    return Mediana(tiempos);
}

} // namespace
namespace {

// Every terminal's punches: mostly sent OK, `errores` refused spread over the history, the last
// `pendientes` not sent yet. Written in runs of 100 per terminal, as downloads interleave them.
struct TPlanHistoria {
    int64_t marcajes, terminales, pendientes, errores;
    int64_t PorTerminal() const { return marcajes / terminales; }
    // Spacing of refused punches among the sent ones; for example 100000 punches over 50 terminals
    // with 20 pending and 150 errors gives 2000 per terminal and a step of (2000 - 20) / 150 = 13.
    // The max guards the division when errores is 0.
    int64_t Paso() const { return (PorTerminal() - pendientes) / std::max<int64_t>(errores, 1); }
    bool Pendiente(int64_t k) const { return k >= PorTerminal() - pendientes; }
    bool Erroneo(int64_t k) const {
        // With step 13 the refused positions are 6, 19, 32 and so on up to 1943, exactly 150 of
        // them, all before the pending tail starting at 1980.
        return !Pendiente(k) && errores > 0 && k % Paso() == Paso() / 2 && k / Paso() < errores;
    }
};

constexpr int64_t kRacha = 100;

} // namespace

void Relleno(const TOpciones& op) {
    const TPlanHistoria plan{op.Entero("marcajes"), op.Entero("terminales", 50), op.Entero("pendientes", 20),
                             op.Entero("errores", 150)};
    // This also keeps Paso at 1 or more when there are errors, so the modulo in Erroneo never
    // divides by zero.
    Exigir(plan.PorTerminal() > plan.pendientes + plan.errores, "too few punches per terminal");
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    const TFechaHora base = TFechaHora::De(2020, 1, 1, 8);
    std::vector<int32_t> ids;
    for (int64_t t = 0; t < plan.terminales; ++t) {
        const int32_t id = dm.SiguienteId("GEN_TERMINALES", 1);
        char codigo[16];
        // Codes H001, H002 and so on, one per terminal.
        std::snprintf(codigo, sizeof codigo, "H%03d", static_cast<int>(t + 1));
        EjecutarSQL(
            dm, "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
                "TIPO_CONEXION, ID_TERMINAL, DIRECCION_CONEXION, FECHA_HORA_ULTIMA_DESCARGA, "
                "NUM_MARCAJES_ULTIMA_DESCARGA, FECHA_HORA_ULTIMO_ENVIO, NUM_MARCAJES_ULTIMO_ENVIO) values (" +
                    std::to_string(id) + ", '" + codigo + "', 'Terminal " + codigo +
                    "', 'S', 'ANVIZ', 'IP', '1', '127.0.0.1:5010', '06/01/2024 10:00:00', 25, "
                    "'06/01/2024 10:00:05', 25)");
        ids.push_back(id);
    }
    TSentencia insertar(dm,
                        "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, "
                        "MENSAJE_ERROR_ENVIO, TIPO_INCIDENCIA) values (?, ?, ?, ?, ?, ?, ?)",
                        {ETipoCampo::Entero, ETipoCampo::Entero, ETipoCampo::Texto, ETipoCampo::FechaHora,
                         ETipoCampo::FechaHora, ETipoCampo::Texto, ETipoCampo::Texto});
    const TCronometro crono;
    int64_t id = 0;
    {
        // The whole history goes in one transaction, committed once at the end.
        TTransaccion grupo(dm);
        // Blocks of 100 positions, each terminal in turn: with 50 terminals, IDs 1 to 100 are the
        // first terminal's positions 0 to 99, and IDs 101 to 200 are the second terminal's.
        for (int64_t desde = 0; desde < plan.PorTerminal(); desde += kRacha)
            for (int64_t t = 0; t < plan.terminales; ++t)
                for (int64_t k = desde; k < std::min(desde + kRacha, plan.PorTerminal()); ++k) {
                    // Each position is 600 s after the previous one: position 6 is one hour after
                    // the base.
                    const TFechaHora fh(base.Dias() + static_cast<double>(k * 600) / 86400.0);
                    const bool pendiente = plan.Pendiente(k);
                    // Sent punches get a send time one hour after the punch; PERSON_ID cycles
                    // through 100 to 349 and TIPO_INCIDENCIA alternates 0 and 1.
                    insertar.Ejecutar(
                        {TValor(++id), TValor(ids[static_cast<std::size_t>(t)]),
                         TValor(std::to_string(100 + k % 250)), TValor(fh),
                         pendiente ? TValor() : TValor(TFechaHora(fh.Dias() + 1.0 / 24)),
                         pendiente ? TValor() : TValor(plan.Erroneo(k) ? "Persona no encontrada" : "OK"),
                         TValor(std::to_string(k % 2))});
                }
        grupo.Confirmar();
    }
    // The generator is set to the last ID written here, so IDs it hands out later do not collide
    // with this history.
    EjecutarSQL(dm, "alter sequence GEN_MARCAJES restart with " + std::to_string(id));
    // As the runs that stored this history would have left it: every run folds the refused counts.
    ConsolidarConteoRechazos(dm);
    Anotar(op, "", crono.Segundos());
}

void Estado(const TOpciones& op) {
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    // Expected totals over all terminals, taken straight from MARCAJES; a null error message is
    // not counted as refused, since `<>` is not true on null.
    const int32_t pendientes =
        dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null");
    const int32_t rechazados = dm.ContarRegistros(
        "select count(*) from MARCAJES where FECHA_HORA_ENVIADO is not null and MENSAJE_ERROR_ENVIO <> 'OK'");
    TTablaCursor& tb = dm.tbTerminales;
    int64_t sumaRechazados = 0;
    auto pasada = [&] {
        tb.Refrescar(); // the rows come back with their calculated fields not computed yet
        int64_t suma = 0;
        // Reset on each pass, since the pass is repeated; only the first pass's sum is checked.
        sumaRechazados = 0;
        for (tb.Primero(); !tb.Eof(); tb.Siguiente()) {
            suma += tb.Campo("CPTES_ENVIAR").Entero();
            sumaRechazados += tb.Campo("CRECHAZADOS").Entero();
        }
        return suma;
    };
    // This first pass checks the figures and also warms the cursor before the timed passes.
    Exigir(pasada() == pendientes, "the pending counts do not add up");
    Exigir(sumaRechazados == rechazados, "the refused counts do not add up");
    Anotar(op, "", MedianaDePasadas(op, pasada));
}

void Busqueda(const TOpciones& op) {
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    TFiltroMarcajes filtro;
    filtro.idTerminal = static_cast<int32_t>(op.Entero("terminal", 25));
    filtro.estado = EEstadoEnvio::Error;
    // The expected count uses the same WHERE clause the search builds, so it checks the search's
    // counting and paging against its own filter.
    const int32_t esperados = dm.ContarRegistros("select count(*) from MARCAJES" + ConstruirFiltro(filtro));
    auto buscar = [&] { return EjecutarBusqueda(dm, filtro); };
    // What the dialog shows: the count, and the first screenful of rows.
    auto pasada = [&] {
        const TResultadoBusqueda r = buscar();
        const int32_t n = r.encontrados;
        int filas = 0;
        // At most 100 rows are stepped through, so fewer than 100 matches must give exactly n
        // rows.
        for (; filas < 100 && !r.filas->Eof(); ++filas)
            r.filas->Siguiente();
        Exigir(n == esperados && filas == std::min(n, 100), "the search did not find the refused punches");
    };
    // An untimed pass first, so the median covers only warm passes.
    pasada();
    Anotar(op, "", MedianaDePasadas(op, pasada));
}

} // namespace vts::bench
