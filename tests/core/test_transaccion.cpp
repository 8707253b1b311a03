// Units of work: nothing becomes durable without an explicit Confirmar, a refused commit is an
// error and never a silent success, and every rollback leaves a trace on the diagnostics channel.
#include "BaseDatosPrueba.h"
#include "Diagnosticos.h"
#include "ErrorBD.h"
#include "FalloConfirmacion.h"
#include "General.h"

#include <gtest/gtest.h>

using namespace vts;

namespace {

using test::Diagnosticos;

struct Almacen {
    test::BaseDatosPrueba bd;
    Almacen() { bd.dm().Conectar({bd.RutaBD().string(), "SYSDBA", ""}); }
    TdmPrincipal& dm() { return bd.dm(); }
    void Guardar(const std::string& codigo) {
        EjecutarSQL(dm(),
                    "insert into CONFIGURACION (CODIGO, VALOR) values (" + Entrecomillar(codigo) + ", 'x')");
    }
    // What a fresh connection sees: only committed work.
    std::string Codigos() {
        TdmPrincipal otro;
        otro.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
        return ConsultarValor(otro, "select cast(list(CODIGO, ',') as varchar(200)) from (select CODIGO from "
                                    "CONFIGURACION order by CODIGO)");
    }
};

} // namespace

TEST(Transaccion, OnlyConfirmedWorkBecomesDurableAndARollbackIsReported) {
    Almacen a;
    Diagnosticos d;
    {
        TTransaccion t(a.dm());
        a.Guardar("A");
        EXPECT_EQ(a.Codigos(), ""); // not visible to others before the commit
        t.Confirmar();
    }
    EXPECT_EQ(a.Codigos(), "A");
    EXPECT_TRUE(d.lineas.empty());
    {
        TTransaccion t(a.dm());
        a.Guardar("B");
    } // left without Confirmar, as an exception would
    EXPECT_EQ(a.Codigos(), "A");
    EXPECT_TRUE(d.Contiene("rolled back")) << ::testing::PrintToString(d.lineas);
    // Outside a transaction every write commits at once.
    a.Guardar("C");
    EXPECT_EQ(a.Codigos(), "A,C");
}

TEST(Transaccion, ANestedTransactionIsASavepointOfTheOuterOne) {
    Almacen a;
    Diagnosticos d;
    {
        TTransaccion exterior(a.dm());
        a.Guardar("A");
        {
            TTransaccion interior(a.dm());
            a.Guardar("B");
        } // the inner work alone is undone
        {
            TTransaccion interior(a.dm());
            a.Guardar("C");
            interior.Confirmar(); // kept for the outer commit, not durable yet
        }
        EXPECT_EQ(a.Codigos(), "");
        exterior.Confirmar();
    }
    EXPECT_EQ(a.Codigos(), "A,C");
    EXPECT_FALSE(a.dm().EnTransaccion());
}

TEST(Transaccion, ARefusedCommitThrowsAndTheWorkIsRolledBack) {
    Almacen a;
    test::InstalarFalloAlConfirmar(a.dm());
    Diagnosticos d;
    {
        TTransaccion t(a.dm());
        a.Guardar("A");
        test::FallarConfirmaciones(a.dm(), test::TFalloConfirmacion::Todos);
        EXPECT_THROW(t.Confirmar(), ErrorBD);
        EXPECT_FALSE(t.Confirmada());
        test::FallarConfirmaciones(a.dm(), test::TFalloConfirmacion::Ninguno);
    }
    EXPECT_EQ(a.Codigos(), "");
    EXPECT_TRUE(d.Contiene("rolled back"));
    // A write outside a transaction whose commit is refused is an error too.
    test::FallarConfirmaciones(a.dm(), test::TFalloConfirmacion::Todos);
    EXPECT_THROW(a.Guardar("B"), ErrorBD);
    test::FallarConfirmaciones(a.dm(), test::TFalloConfirmacion::Ninguno);
    EXPECT_EQ(a.Codigos(), "");
}
