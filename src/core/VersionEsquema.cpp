#include "VersionEsquema.h"

#include "Consulta.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "ErrorBD.h"
#include "General.h"

#include <span>
#include <vector>

namespace vts {
namespace {

struct TPasoEsquema {
    int version; // the store's version once the step is applied
    std::vector<const char*> sentencias;
    bool anadeIndices;
};

// Append only: a released step never changes, since stores out there already went through it. The
// schema script holds the result of all of them.
const TPasoEsquema kPasos[] = {
    // The "Error" filter of the punch search reads an index range per terminal instead of the
    // terminal's whole sent history.
    {2, {"CREATE INDEX IX_MARCAJES_MENSAJE_ENVIO ON MARCAJES (ID_TERMINAL, MENSAJE_ERROR_ENVIO)"}, true},
    // The engine itself refuses a second copy of a punch (terminal, person, time). Copies stored
    // before are kept, numbered by COPIA in the order of their IDs (0 for the first), so the key is
    // unique for them and every later insert must be unique against the first copy. The column is
    // its own step: the engine lets no statement use a column added by the same transaction.
    {3, {"ALTER TABLE MARCAJES ADD COPIA INTEGER DEFAULT 0 NOT NULL"}, false},
    {4,
     {"UPDATE MARCAJES M SET COPIA = (SELECT COUNT(*) FROM MARCAJES O WHERE O.ID_TERMINAL = M.ID_TERMINAL "
      "AND O.PERSON_ID = M.PERSON_ID AND O.FECHA_HORA IS NOT DISTINCT FROM M.FECHA_HORA AND O.ID < M.ID) "
      "WHERE EXISTS (SELECT 1 FROM MARCAJES O WHERE O.ID_TERMINAL = M.ID_TERMINAL AND O.PERSON_ID = "
      "M.PERSON_ID AND O.FECHA_HORA IS NOT DISTINCT FROM M.FECHA_HORA AND O.ID < M.ID)",
      "ALTER TABLE MARCAJES ADD CONSTRAINT UQ_MARCAJES_MARCAJE UNIQUE (ID_TERMINAL, PERSON_ID, FECHA_HORA, "
      "COPIA)"},
     true},
    // The unique key's index answers the duplicate test now; a second index would only slow inserts.
    {5, {"DROP INDEX IX_MARCAJES_DUPLICADO"}, false},
    // The refused count of each terminal kept as changes that add up to it (see the schema script):
    // the status fields read a few rows per terminal instead of one page per refused punch. The
    // table is its own step, since the engine lets no statement write a table made by the same
    // transaction; the triggers and the first count go in together, so no verdict falls between.
    {6,
     {"CREATE TABLE CONTEO_RECHAZOS (ID_TERMINAL INTEGER NOT NULL, DELTA INTEGER NOT NULL)",
      "CREATE INDEX IX_CONTEO_RECHAZOS_TERMINAL ON CONTEO_RECHAZOS (ID_TERMINAL)"},
     // The table's only index, so the optimizer has no other to weigh it against: no refresh of
     // every index's statistics (seconds on a long history) for it.
     false},
    {7,
     {"CREATE TRIGGER MARCAJES_CONTEO_RECHAZOS FOR MARCAJES ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION "
      "0 "
      "AS DECLARE VARIABLE ANTES SMALLINT = 0; DECLARE VARIABLE DESPUES SMALLINT = 0; BEGIN "
      "IF (NOT INSERTING) THEN IF (OLD.FECHA_HORA_ENVIADO IS NOT NULL AND OLD.MENSAJE_ERROR_ENVIO <> 'OK') "
      "THEN ANTES = 1; "
      "IF (NOT DELETING) THEN IF (NEW.FECHA_HORA_ENVIADO IS NOT NULL AND NEW.MENSAJE_ERROR_ENVIO <> 'OK') "
      "THEN DESPUES = 1; "
      "IF (ANTES = 1 AND (DESPUES = 0 OR OLD.ID_TERMINAL <> NEW.ID_TERMINAL)) THEN "
      "INSERT INTO CONTEO_RECHAZOS (ID_TERMINAL, DELTA) VALUES (OLD.ID_TERMINAL, -1); "
      "IF (DESPUES = 1 AND (ANTES = 0 OR OLD.ID_TERMINAL <> NEW.ID_TERMINAL)) THEN "
      "INSERT INTO CONTEO_RECHAZOS (ID_TERMINAL, DELTA) VALUES (NEW.ID_TERMINAL, 1); END",
      "CREATE TRIGGER TERMINALES_CONTEO_RECHAZOS FOR TERMINALES ACTIVE AFTER DELETE POSITION 0 AS BEGIN "
      "DELETE FROM CONTEO_RECHAZOS WHERE ID_TERMINAL = OLD.ID; END",
      // The triggers write the table whoever writes the punches; whoever was given rights over the
      // punches (the program's user of a store on a server) is given the same over their counts,
      // since the upgrade runs as the owner and nobody grants them again afterwards.
      "GRANT INSERT ON CONTEO_RECHAZOS TO TRIGGER MARCAJES_CONTEO_RECHAZOS",
      "GRANT SELECT, DELETE ON CONTEO_RECHAZOS TO TRIGGER TERMINALES_CONTEO_RECHAZOS",
      "EXECUTE BLOCK AS DECLARE VARIABLE U VARCHAR(63); DECLARE VARIABLE T SMALLINT; DECLARE VARIABLE P "
      "CHAR(1); "
      "BEGIN FOR SELECT DISTINCT TRIM(RDB$USER), RDB$USER_TYPE, RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES "
      "WHERE RDB$RELATION_NAME = 'MARCAJES' AND RDB$OBJECT_TYPE = 0 AND RDB$USER_TYPE IN (8, 13) "
      "AND RDB$PRIVILEGE IN ('S', 'I', 'U', 'D') AND RDB$FIELD_NAME IS NULL AND TRIM(RDB$USER) <> "
      "CURRENT_USER "
      "INTO U, T, P DO EXECUTE STATEMENT 'GRANT ' || DECODE(P, 'S', 'SELECT', 'I', 'INSERT', 'U', 'UPDATE', "
      "'DELETE') || ' ON TABLE CONTEO_RECHAZOS TO ' || CASE WHEN T = 13 THEN 'ROLE \"' || REPLACE(U, '\"', "
      "'\"\"') || '\"' WHEN U = 'PUBLIC' THEN 'PUBLIC' ELSE 'USER \"' || REPLACE(U, '\"', '\"\"') || '\"' "
      "END; "
      "END",
      "INSERT INTO CONTEO_RECHAZOS (ID_TERMINAL, DELTA) SELECT ID_TERMINAL, COUNT(*) FROM MARCAJES "
      "WHERE FECHA_HORA_ENVIADO IS NOT NULL AND MENSAJE_ERROR_ENVIO <> 'OK' GROUP BY ID_TERMINAL"},
     false},
};

bool ExisteRelacion(TdmPrincipal& dm, const char* nombre) {
    return ConsultarValor(dm, std::string("select count(*) from rdb$relations where rdb$relation_name = ") +
                                  Entrecomillar(nombre)) != "0";
}

// A quoted identifier: exactly the stored name.
std::string Identificador(const std::string& nombre) {
    std::string r = "\"";
    for (char c : nombre)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + '"';
}

} // namespace

int VersionEsquemaPrograma() {
    return std::span(kPasos).back().version;
}

int LeerVersionEsquema(TdmPrincipal& dm) {
    if (ExisteRelacion(dm, "VERSION_ESQUEMA")) {
        const std::string v = ConsultarValor(dm, "select VERSION from VERSION_ESQUEMA");
        try {
            return std::stoi(v);
        } catch (const std::exception&) {
            throw TErrorBD("The schema version of the database cannot be read: '" + v + "'");
        }
    }
    for (const char* tabla : {"TERMINALES", "MARCAJES", "CONFIGURACION"})
        if (!ExisteRelacion(dm, tabla)) throw TErrorBD(std::string("The database has no table ") + tabla);
    return 1;
}

TErrorEsquemaMasReciente::TErrorEsquemaMasReciente(int version)
    : std::runtime_error("The database has schema version " + std::to_string(version) +
                         ", newer than this program's " + std::to_string(VersionEsquemaPrograma())),
      version_(version) {}

int ActualizarEsquema(TdmPrincipal& dm) {
    const int desde = LeerVersionEsquema(dm);
    const int hasta = VersionEsquemaPrograma();
    if (desde > hasta) throw TErrorEsquemaMasReciente(desde);
    if (desde == hasta) return desde;

    // The engine's DDL is transactional: each step and its version commit together, so a store
    // always holds whole steps and a failed one leaves the version before it. A step is one
    // transaction rather than the whole upgrade because the engine lets no statement use a column
    // added in the same transaction.
    bool indices = false;
    for (const auto& paso : kPasos) {
        if (paso.version <= desde) continue;
        TTransaccion transaccion(dm);
        for (const char* sql : paso.sentencias)
            EjecutarSQL(dm, sql);
        EjecutarSQL(dm, "CREATE OR ALTER VIEW VERSION_ESQUEMA (VERSION) AS SELECT " +
                            std::to_string(paso.version) + " FROM RDB$DATABASE");
        transaccion.Confirmar();
        indices = indices || paso.anadeIndices;
    }
    if (indices) {
        // Indexes made on an empty table keep the statistics of an empty table until refreshed,
        // and the optimizer weighs every index of a table against the others.
        TTransaccion transaccion(dm);
        std::vector<std::string> nombres;
        TConsulta q(dm);
        q.SQL("select trim(rdb$index_name) from rdb$indices where coalesce(rdb$system_flag, 0) = 0");
        for (q.Abrir(); !q.Eof(); q.Siguiente())
            nombres.push_back(q.Fila()[0].Texto());
        q.Cerrar();
        for (const auto& n : nombres)
            EjecutarSQL(dm, "SET STATISTICS INDEX " + Identificador(n));
        transaccion.Confirmar();
    }
    diag::Info("base de datos",
               "schema upgraded from version " + std::to_string(desde) + " to " + std::to_string(hasta));
    return desde;
}

} // namespace vts
