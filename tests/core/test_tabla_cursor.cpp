// The table cursor: key order, edit/post with widths, append, delete, refresh, calculated fields.
#include "BaseDatosPrueba.h"
#include "ErrorBD.h"
#include "General.h"
#include "RepositorioTerminales.h"

#include <gtest/gtest.h>

using namespace vts;

class TablaCursor : public ::testing::Test {
  protected:
    void SetUp() override { dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""}); }
    void Anadir(int32_t id, const std::string& codigo) {
        dm.tbTerminales.Anadir();
        dm.tbTerminales.Asignar("ID", id);
        dm.tbTerminales.Asignar("COD_TERMINAL_VELTIEMPO", codigo);
        dm.tbTerminales.Asignar("DESCRIPCION", "Terminal " + codigo);
        dm.tbTerminales.Asignar("ACTIVO", "N");
        dm.tbTerminales.Post();
    }
    std::vector<std::string> Codigos() {
        std::vector<std::string> r;
        for (dm.tbTerminales.Primero(); !dm.tbTerminales.Eof(); dm.tbTerminales.Siguiente())
            r.push_back(dm.tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto());
        return r;
    }
    test::TBaseDatosPrueba bd;
    TdmPrincipal& dm = bd.dm();
};

TEST_F(TablaCursor, RowsComeInKeyOrderAndAppendedRowsTakeTheirPlace) {
    bd.CrearTerminal("B"); // ID 1
    dm.tbTerminales.Abrir();
    Anadir(5, "E");
    Anadir(3, "C");
    EXPECT_EQ(dm.tbTerminales.Campo("ID").Entero(), 3); // stands on the row just added
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"B", "C", "E"}));
    dm.tbTerminales.Refrescar();
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"B", "C", "E"}));
}

TEST_F(TablaCursor, TextIsCutToTheColumnWidthInCharacters) {
    dm.tbTerminales.Abrir();
    Anadir(1, std::string(25, 'x'));
    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("DESCRIPCION", std::string(99, 'a') + "ñandú");
    dm.tbTerminales.Post();
    dm.tbTerminales.Refrescar();
    EXPECT_EQ(dm.tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto(), std::string(20, 'x'));
    EXPECT_EQ(dm.tbTerminales.Campo("DESCRIPCION").Texto(), std::string(99, 'a') + "ñ");
    // CHAR columns come back without the blanks that pad them.
    EXPECT_EQ(dm.tbTerminales.Campo("ACTIVO").Texto(), "N");
}

TEST_F(TablaCursor, EditPostCancelAndDelete) {
    bd.CrearTerminal("A");
    bd.CrearTerminal("B");
    dm.tbTerminales.Abrir();
    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("DIRECCION_CONEXION", "O'Neil; drop table MARCAJES");
    dm.tbTerminales.Cancelar();
    EXPECT_TRUE(dm.tbTerminales.Campo("DIRECCION_CONEXION").EsNulo());

    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("DIRECCION_CONEXION", "O'Neil; drop table MARCAJES");
    // Moving never writes: with the edit pending it is refused, and the edit stays.
    const std::string guardada =
        "select DIRECCION_CONEXION from TERMINALES where COD_TERMINAL_VELTIEMPO = 'A'";
    EXPECT_THROW(dm.tbTerminales.Siguiente(), TErrorBD);
    EXPECT_THROW(dm.tbTerminales.Anadir(), TErrorBD);
    EXPECT_TRUE(dm.tbTerminales.IrA(0)); // the row being edited
    EXPECT_EQ(dm.tbTerminales.EstadoActual(), TTablaCursor::EEstado::Edicion);
    EXPECT_EQ(ConsultarValor(dm, guardada), "");
    dm.tbTerminales.Post();
    EXPECT_EQ(ConsultarValor(dm, guardada), "O'Neil; drop table MARCAJES");
    dm.tbTerminales.Siguiente();

    dm.tbTerminales.Borrar(); // deletes B, the current row
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(dm.ContarRegistros("select count(*) from TERMINALES"), 1);
}

TEST_F(TablaCursor, APostThatFailsKeepsTheEditPendingAndTheRowUnchanged) {
    bd.CrearTerminal("A");
    dm.tbTerminales.Abrir();
    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("DESCRIPCION", nullptr); // NOT NULL column
    EXPECT_THROW(dm.tbTerminales.Post(), TErrorBD);
    EXPECT_EQ(dm.tbTerminales.EstadoActual(), TTablaCursor::EEstado::Edicion);
    dm.tbTerminales.Cancelar();
    EXPECT_EQ(dm.tbTerminales.Campo("DESCRIPCION").Texto(), "Terminal A");
}

// A terminal's row edited from a cursor read before another connection stored a run's outcome in
// it: the edit writes its own column and the outcome stays.
TEST_F(TablaCursor, APostWritesOnlyTheEditedColumnsOverAnotherConnectionsCommit) {
    const int32_t id = bd.CrearTerminal("A");
    dm.tbTerminales.Abrir();
    TdmPrincipal otra;
    otra.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    GuardarEstadoDescarga(otra, id, std::nullopt, 7, "");

    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("DIRECCION_CONEXION", "10.0.0.9");
    dm.tbTerminales.Post();
    const std::string fila = "from TERMINALES where ID = " + std::to_string(id);
    EXPECT_EQ(ConsultarValor(dm, "select DIRECCION_CONEXION " + fila), "10.0.0.9");
    EXPECT_EQ(ConsultarValor(dm, "select NUM_MARCAJES_ULTIMA_DESCARGA " + fila), "7");
}

// A refresh (a run ended in the window) while the terminal dialog's edit is pending: the edit stays
// pending and unstored, and its Post writes only what the operator changed, over the run's outcome
// the refresh brought in.
TEST_F(TablaCursor, ARefreshKeepsAPendingEditUnstored) {
    const int32_t a = bd.CrearTerminal("A");
    const int32_t b = bd.CrearTerminal("B");
    dm.tbTerminales.Abrir();
    dm.tbTerminales.Localizar(b);
    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("DIRECCION_CONEXION", "10.0.0.9");
    TdmPrincipal otra;
    otra.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    GuardarEstadoDescarga(otra, b, std::nullopt, 7, "");
    EjecutarSQL(otra, "delete from TERMINALES where ID = " + std::to_string(a));
    otra.Desconectar();
    dm.ConfirmarEscritura(); // a new snapshot
    dm.tbTerminales.Refrescar();

    const std::string fila = "from TERMINALES where ID = " + std::to_string(b);
    EXPECT_EQ(dm.tbTerminales.EstadoActual(), TTablaCursor::EEstado::Edicion);
    EXPECT_EQ(dm.tbTerminales.Campo("DIRECCION_CONEXION").Texto(), "10.0.0.9");
    EXPECT_EQ(ConsultarValor(dm, "select DIRECCION_CONEXION " + fila), "");
    dm.tbTerminales.Post();
    EXPECT_EQ(ConsultarValor(dm, "select DIRECCION_CONEXION " + fila), "10.0.0.9");
    EXPECT_EQ(ConsultarValor(dm, "select NUM_MARCAJES_ULTIMA_DESCARGA " + fila), "7");
    EXPECT_EQ(dm.tbTerminales.Campo("NUM_MARCAJES_ULTIMA_DESCARGA").Entero(), 7);

    // The edited row deleted meanwhile: the refresh drops the edit, which has no row to go to.
    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("DESCRIPCION", "nueva");
    EjecutarSQL(dm, "delete " + fila);
    dm.tbTerminales.Refrescar();
    EXPECT_EQ(dm.tbTerminales.EstadoActual(), TTablaCursor::EEstado::Navegando);
    EXPECT_EQ(dm.tbTerminales.NumFilas(), 0);
}

TEST_F(TablaCursor, RefreshKeepsThePositionBySeeingNewAndRemovedRows) {
    bd.CrearTerminal("A");
    int32_t b = bd.CrearTerminal("B");
    bd.CrearTerminal("C");
    dm.tbTerminales.Abrir();
    dm.tbTerminales.Localizar(b);
    EjecutarSQL(dm, "delete from TERMINALES where COD_TERMINAL_VELTIEMPO = 'A'");
    dm.tbTerminales.Refrescar();
    EXPECT_EQ(dm.tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto(), "B");
    EjecutarSQL(dm, "delete from TERMINALES where ID = " + std::to_string(b));
    dm.tbTerminales.Refrescar();
    EXPECT_EQ(dm.tbTerminales.NumFilas(), 1);
    EXPECT_EQ(dm.tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto(), "C");
}

TEST_F(TablaCursor, AppendOnlyCursorHoldsNoRows) {
    int32_t t = bd.CrearTerminal("A");
    EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID) values (1, " + std::to_string(t) +
                        ", '1')");
    TTablaCursor tbMarcajes{dm, "MARCAJES", "ID", true};
    tbMarcajes.Abrir();
    EXPECT_EQ(tbMarcajes.NumFilas(), 0);
    tbMarcajes.Anadir();
    tbMarcajes.Asignar("ID", 2);
    tbMarcajes.Asignar("ID_TERMINAL", t);
    tbMarcajes.Asignar("PERSON_ID", "4294967295");
    tbMarcajes.Asignar("COPIA", 0); // a cursor inserts every column, this one too
    tbMarcajes.Post();
    EXPECT_EQ(tbMarcajes.NumFilas(), 0);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where PERSON_ID = '4294967295'"), 1);
}

TEST_F(TablaCursor, CalculatedFieldsFollowTheRowAndTheEdit) {
    bd.CrearTerminal("A");
    bd.CrearTerminal("B");
    int calculos = 0;
    dm.tbTerminales.DefinirCalculados({{"CNOMBRE", ETipoCampo::Texto, 5}}, [&](TTablaCursor& tb) {
        ++calculos;
        tb.AsignarCalculado("CNOMBRE", "<" + tb.Campo("COD_TERMINAL_VELTIEMPO").Texto() +
                                           tb.Campo("ACTIVO").Texto() + ">");
    });
    dm.tbTerminales.Abrir();
    EXPECT_EQ(dm.tbTerminales.Campo("CNOMBRE").Texto(), "<AN>");
    EXPECT_EQ(dm.tbTerminales.Campo("CNOMBRE").Texto(), "<AN>");
    EXPECT_EQ(calculos, 1); // computed once per row until the row changes
    dm.tbTerminales.Editar();
    dm.tbTerminales.Asignar("ACTIVO", "S");
    EXPECT_EQ(dm.tbTerminales.Campo("CNOMBRE").Texto(), "<AS>");
    dm.tbTerminales.Post();
    dm.tbTerminales.Siguiente();
    EXPECT_EQ(dm.tbTerminales.Campo("CNOMBRE").Texto(), "<BN>"); // cut to its width of 5
    EXPECT_THROW(dm.tbTerminales.AsignarCalculado("CNOMBRE", "x"), TErrorBD);
}
