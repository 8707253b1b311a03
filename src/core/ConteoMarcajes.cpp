/*
 * Builds the statements that count each terminal's pending punches and refused sends, and folds
 * the refused-count rows. CondicionPendientes is the shared predicate: with no alias for one
 * terminal's count, and with alias "M." against the outer terminal's ID in the per-terminal query.
 * ConsolidarConteoRechazos runs in a transaction of its own: it checks the isolation level, reads
 * the groups that need folding, then deletes and reinserts each with prepared statements and
 * commits once at the end.
 */
#include "ConteoMarcajes.h"

#include "Consulta.h"
#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "General.h"
#include "Sentencia.h"

#include <string>
#include <vector>

namespace vts {

std::string CondicionPendientes(const std::string& alias, const std::string& terminal) {
    // The terminal text is pasted in as is: "T.ID" compares with the outer row, while
    // ContarPendientes passes a number already turned into text.
    return alias + col::kIdTerminal + " = " + terminal + " and " + alias + col::kFechaHoraEnviado +
           " is null";
}

int32_t ContarPendientes(TdmPrincipal& dm, int32_t idTerminal) {
    return dm.ContarRegistros(std::string("select count(*) from ") + tabla::kMarcajes + " where " +
                              CondicionPendientes("", std::to_string(idTerminal)));
}

std::map<int64_t, TConteoMarcajes> ContarMarcajesPorTerminal(TdmPrincipal& dm) {
    using namespace col;
    // One row per terminal: a count and a coalesced sum both give 0 for a terminal with no rows,
    // so every terminal appears in the map.
    const std::string sql = std::string("select T.") + kId + ", (select count(*) from " + tabla::kMarcajes +
                            " M where " + CondicionPendientes("M.", std::string("T.") + kId) +
                            "), (select coalesce(sum(C." + kDelta + "), 0) from " + tabla::kConteoRechazos +
                            " C where C." + kIdTerminal + " = T." + kId + ") from " + tabla::kTerminales +
                            " T";
    std::map<int64_t, TConteoMarcajes> conteos;
    TConsulta q(dm);
    q.SQL(sql);
    for (q.Abrir(); !q.Eof(); q.Siguiente()) {
        const TFila& fila = q.Fila();
        conteos[fila.at(0).Entero()] = {fila.at(1).Entero(), fila.at(2).Entero()};
    }
    q.Cerrar();
    return conteos;
}

int64_t ConsolidarConteoRechazos(TdmPrincipal& dm) {
    using namespace col;
    // Checked before anything is read, so a caller's open transaction is left untouched.
    if (dm.EnTransaccion()) throw TErrorBD("The refused counts are folded in a transaction of their own");
    struct TGrupo {
        int64_t terminal, suma, filas;
        bool existe;
    };
    TTransaccion unidad(dm);
    // The delete below must remove exactly the rows the sum read: a snapshot sees no row committed
    // after it started, while a read-committed delete would also take a change committed meanwhile.
    const std::string aislamiento =
        ConsultarValor(dm, "select rdb$get_context('SYSTEM', 'ISOLATION_LEVEL') from rdb$database");
    if (aislamiento != "SNAPSHOT" && aislamiento != "CONSISTENCY")
        throw TErrorBD("The refused counts cannot be folded in a " + aislamiento + " transaction");
    std::vector<TGrupo> grupos;
    {
        TConsulta q(dm);
        q.SQL(std::string("select C.") + kIdTerminal + ", sum(C." + kDelta +
              "), count(*), (select count(*) from " + tabla::kTerminales + " T where T." + kId + " = C." +
              kIdTerminal + ") from " + tabla::kConteoRechazos + " C group by C." + kIdTerminal);
        for (q.Abrir(); !q.Eof(); q.Siguiente()) {
            const TFila& f = q.Fila();
            // The fourth column counts matching terminal rows, so existe is false for a terminal
            // that was deleted.
            TGrupo g{f.at(0).Entero(), f.at(1).Entero(), f.at(2).Entero(), f.at(3).Entero() > 0};
            // A single non-zero row of an existing terminal is already folded and is skipped;
            // several rows, a zero sum or a missing terminal are rewritten.
            if (g.filas > 1 || g.suma == 0 || !g.existe) grupos.push_back(g);
        }
        q.Cerrar();
    }
    int64_t quitadas = 0;
    if (!grupos.empty()) {
        TSentencia borrar(
            dm, std::string("delete from ") + tabla::kConteoRechazos + " where " + kIdTerminal + " = ?",
            {ETipoCampo::Entero64});
        TSentencia insertar(dm,
                            std::string("insert into ") + tabla::kConteoRechazos + " (" + kIdTerminal + ", " +
                                kDelta + ") values (?, ?)",
                            {ETipoCampo::Entero64, ETipoCampo::Entero64});
        // Each group's rows are all deleted, then one row with the sum is inserted when the
        // terminal exists and the sum is not 0.
        for (const TGrupo& g : grupos) {
            borrar.Ejecutar({TValor(g.terminal)});
            quitadas += g.filas;
            if (g.existe && g.suma != 0) {
                insertar.Ejecutar({TValor(g.terminal), TValor(g.suma)});
                // The reinserted row is not counted as removed: three rows summing 5 delete 3 and
                // insert 1, so 2 are reported.
                --quitadas;
            }
        }
    }
    // Deletes and inserts are committed together here, after every group went through.
    unidad.Confirmar();
    return quitadas;
}

} // namespace vts
