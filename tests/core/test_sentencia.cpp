// A prepared statement run for a batch of rows: the rows go in order with their own values and
// nulls, and a failing row leaves none of the batch behind.
#include "BaseDatosPrueba.h"
#include "ErrorBD.h"
#include "General.h"
#include "Sentencia.h"

#include <gtest/gtest.h>

using namespace vts;

namespace {

const char* const kInsertar = "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, "
                              "MENSAJE_ERROR_ENVIO) values (?, ?, ?, ?, ?)";
const std::vector<ETipoCampo> kTiposInsertar{ETipoCampo::Entero, ETipoCampo::Entero64, ETipoCampo::Texto,
                                             ETipoCampo::FechaHora, ETipoCampo::Texto};

struct Almacen {
    test::TBaseDatosPrueba bd;
    Almacen() { bd.dm().Conectar({bd.RutaBD().string(), "SYSDBA", ""}); }
    TdmPrincipal& dm() { return bd.dm(); }
    // The punches as a fresh connection sees them (committed work only): "id:person:time:message;".
    std::string Marcajes() {
        TdmPrincipal otro;
        otro.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
        TConsulta q(otro);
        q.SQL("select ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, MENSAJE_ERROR_ENVIO from MARCAJES order by ID");
        std::string r;
        for (q.Abrir(); !q.Eof(); q.Siguiente())
            r += q.Fila()[0].Texto() + ":" + q.Fila()[1].Texto() + ":" + q.Fila()[2].Texto() + ":" +
                 q.Fila()[3].Texto() + ":" + (q.Fila()[4].EsNulo() ? "<null>" : q.Fila()[4].Texto()) + ";";
        return r;
    }
};

} // namespace

TEST(SentenciaLote, RowsRunInOrderWithTheirOwnValuesAndNulls) {
    Almacen a;
    const TFechaHora t = TFechaHora::De(2021, 3, 5, 7, 4, 9);
    TSentencia insertar(a.dm(), kInsertar, kTiposInsertar);
    insertar.EjecutarLote({{TValor(1), TValor(int64_t{7}), TValor("ñandú"), TValor(t), TValor()},
                           {TValor(2), TValor(int64_t{7}), TValor("P2"), TValor(), TValor("")}});
    EXPECT_EQ(a.Marcajes(), "1:7:ñandú:2021-03-05 07:04:09:<null>;2:7:P2::;");

    // Inside a unit of work the batch waits for its commit; a row listed twice keeps the later values.
    TSentencia marcar(a.dm(), "update MARCAJES set MENSAJE_ERROR_ENVIO = ? where ID = ?",
                      {ETipoCampo::Texto, ETipoCampo::Entero64});
    {
        TTransaccion t(a.dm());
        marcar.EjecutarLote(
            {{TValor("primero"), TValor(1)}, {TValor("OK"), TValor(2)}, {TValor("último"), TValor(1)}});
        EXPECT_EQ(a.Marcajes(), "1:7:ñandú:2021-03-05 07:04:09:<null>;2:7:P2::;");
        t.Confirmar();
    }
    EXPECT_EQ(a.Marcajes(), "1:7:ñandú:2021-03-05 07:04:09:último;2:7:P2::OK;");
    insertar.EjecutarLote({}); // nothing to run
    EXPECT_EQ(a.Marcajes(), "1:7:ñandú:2021-03-05 07:04:09:último;2:7:P2::OK;");
}

TEST(SentenciaLote, AFailingRowLeavesNoneOfTheBatchAndTheStatementStaysUsable) {
    Almacen a;
    TSentencia insertar(a.dm(), kInsertar, kTiposInsertar);
    const auto fila = [](int id) {
        // One person each: the same person, terminal and time twice is one punch, which the store refuses.
        return TFila{TValor(id), TValor(int64_t{1}), TValor("P" + std::to_string(id)),
                     TValor(TFechaHora::De(2021, 1, 1, 8)), TValor()};
    };
    // The third row repeats the first one's key.
    EXPECT_THROW(insertar.EjecutarLote({fila(1), fila(2), fila(1)}), TErrorBD);
    EXPECT_THROW(insertar.EjecutarLote({fila(3), {TValor(4)}}), TErrorBD); // a row of the wrong width
    // A later write's commit must not carry the failed rows with it.
    EjecutarSQL(a.dm(), "insert into CONFIGURACION (CODIGO, VALOR) values ('X', 'x')");
    EXPECT_EQ(a.Marcajes(), "");

    insertar.EjecutarLote({fila(1), fila(2)});
    EXPECT_EQ(a.Marcajes(), "1:1:P1:2021-01-01 08:00:00:<null>;2:1:P2:2021-01-01 08:00:00:<null>;");
}
