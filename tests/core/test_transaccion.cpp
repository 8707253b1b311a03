// Units of work: nothing becomes durable without an explicit Confirmar, a refused commit is an
// error and never a silent success, and every rollback leaves a trace on the diagnostics channel.
#include "AjustesEmpresa.h"
#include "BaseDatosPrueba.h"
#include "Diagnosticos.h"
#include "ErrorBD.h"
#include "FalloConfirmacion.h"
#include "General.h"
#include "MarcajesEnvio.h"
#include "RepositorioMarcajes.h"
#include "RepositorioTerminales.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vts;

namespace {

using test::TDiagnosticos;

struct Almacen {
    test::TBaseDatosPrueba bd;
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
    TDiagnosticos d;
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
    TDiagnosticos d;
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
    TDiagnosticos d;
    {
        TTransaccion t(a.dm());
        a.Guardar("A");
        test::FallarConfirmaciones(a.dm(), test::EFalloConfirmacion::Todos);
        EXPECT_THROW(t.Confirmar(), TErrorBD);
        EXPECT_FALSE(t.Confirmada());
        test::FallarConfirmaciones(a.dm(), test::EFalloConfirmacion::Ninguno);
    }
    EXPECT_EQ(a.Codigos(), "");
    EXPECT_TRUE(d.Contiene("rolled back"));
    // A write outside a transaction whose commit is refused is an error too.
    test::FallarConfirmaciones(a.dm(), test::EFalloConfirmacion::Todos);
    EXPECT_THROW(a.Guardar("B"), TErrorBD);
    test::FallarConfirmaciones(a.dm(), test::EFalloConfirmacion::Ninguno);
    EXPECT_EQ(a.Codigos(), "");
}

namespace {

// Commits a setting through an attachment of its own: another program's work.
void GuardarDesdeOtroPrograma(Almacen& a, const std::string& codigo) {
    TdmPrincipal otro;
    otro.Conectar({a.bd.RutaBD().string(), "SYSDBA", ""});
    GuardarConfiguracion(otro, codigo, "x");
}
// Whether the connection's snapshot sees that setting: a transaction that ended took its snapshot
// with it, a retained one still reads in the old one (and keeps the old row versions alive).
bool VeConfiguracion(TdmPrincipal& dm, const std::string& codigo) {
    return HayConfiguracion(dm, codigo);
}

// Three punches of one terminal, pending.
int32_t TresMarcajes(Almacen& a) {
    const int32_t t = a.bd.CrearTerminal("T1");
    for (int i = 1; i <= 3; ++i)
        EjecutarSQL(a.dm(), "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values (" +
                                std::to_string(i) + ", " + std::to_string(t) + ", 'P" + std::to_string(i) +
                                "', '2024-01-01 08:00:00')");
    return t;
}

} // namespace

// Each use case ends the transaction it wrote in: its snapshot goes with it (the connection then
// sees what other programs committed) and nothing keeps the engine's old row versions alive.
TEST(Transaccion, EveryUseCaseCommitsInFullAndLeavesNoTransactionOpen) {
    struct TCaso {
        const char* nombre;
        std::function<void(Almacen&, int32_t)> ejecutar;
    };
    const TCaso casos[] = {
        {"a setting", [](Almacen& a, int32_t) { GuardarConfiguracion(a.dm(), "PERIODO", "15"); }},
        {"the company's settings",
         [](Almacen& a, int32_t) {
             TAjustesEmpresa e;
             e.companyId = "C1";
             GuardarAjustesEmpresa(a.dm(), e);
         }},
        {"a run's upload outcome",
         [](Almacen& a, int32_t t) { GuardarEstadoEnvio(a.dm(), t, TFechaHora::Ahora(), 1, ""); }},
        {"verdicts, committed in full",
         [](Almacen& a, int32_t) {
             MarcarEnviados(a.dm(), {{1, TFechaHora::Ahora(), "OK"}}, EConfirmacion::Completa);
         }},
        {"the service's terminals added",
         [](Almacen& a, int32_t) {
             (void)AnadirTerminalesServicio(a.dm(), {{"T9", "Nueve"}}, "A300");
         }},
        {"a resend marked",
         [](Almacen& a, int32_t t) {
             TFiltroMarcajes f;
             f.idTerminal = t;
             f.estado = EEstadoEnvio::Todos;
             MarcarPendientes(a.dm(), f);
         }},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Almacen a;
        const int32_t t = TresMarcajes(a);
        ASSERT_FALSE(VeConfiguracion(a.dm(), "OTRO")); // the connection's snapshot has begun
        GuardarDesdeOtroPrograma(a, "OTRO");
        ASSERT_FALSE(VeConfiguracion(a.dm(), "OTRO"));
        c.ejecutar(a, t);
        EXPECT_TRUE(VeConfiguracion(a.dm(), "OTRO"));
    }
}

// The send phase keeps its reading of the pending punches open while it stores each answer, as the
// search's grid keeps its rows while the window commits: those commits retain, and the reading goes
// on to its last row with every verdict durable.
TEST(Transaccion, ARetainingCommitKeepsAnOpenQueryReading) {
    Almacen a;
    const int32_t t = TresMarcajes(a);
    TFiltroMarcajes f;
    f.idTerminal = t;
    f.estado = EEstadoEnvio::Todos;
    std::unique_ptr<TConsulta> rejilla = AbrirMarcajes(a.dm(), f);
    TLecturaPendientes pendientes(a.dm(), t);
    TMarcajePendiente m;
    std::vector<int64_t> leidos;
    while (pendientes.Siguiente(m)) {
        leidos.push_back(m.id);
        MarcarEnviados(a.dm(), {{m.id, TFechaHora::Ahora(), "OK"}}, EConfirmacion::ConservandoConsultas);
        a.dm().ConfirmarEscritura(EConfirmacion::ConservandoConsultas); // the window's commit
    }
    EXPECT_EQ(leidos, (std::vector<int64_t>{1, 2, 3}));
    int filas = 0;
    for (; !rejilla->Eof(); rejilla->Siguiente())
        ++filas;
    EXPECT_EQ(filas, 3);
    TdmPrincipal otro;
    otro.Conectar({a.bd.RutaBD().string(), "SYSDBA", ""});
    EXPECT_EQ(ConsultarValor(otro, "select count(*) from MARCAJES where FECHA_HORA_ENVIADO is not null"),
              "3");
    // The retained transaction still reads in its first snapshot; once the readers close, a full
    // commit ends it.
    GuardarDesdeOtroPrograma(a, "OTRO");
    EXPECT_FALSE(VeConfiguracion(a.dm(), "OTRO"));
    rejilla.reset();
    a.dm().ConfirmarEscritura();
    EXPECT_TRUE(VeConfiguracion(a.dm(), "OTRO"));
}
