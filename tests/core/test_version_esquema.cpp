// The schema version: a store made by the first released schema script is brought up to date at
// start-up with every row kept; a newer store is refused untouched; a failed step changes nothing.
#include "AjustesImplementador.h"
#include "Arranque.h"
#include "BaseDatosPrueba.h"
#include "ConteoMarcajes.h"
#include "CrearBaseDatos.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "General.h"
#include "VersionEsquema.h"

#include <map>

#include <gtest/gtest.h>

using namespace vts;

namespace {

// Every test of AlmacenV1 starts from a store built by this script, so the upgrade always begins
// at version 1; the folder comes from the VTS_FIXTURES_DIR macro set at build time.
const std::filesystem::path kEsquemaV1 = std::filesystem::path(VTS_FIXTURES_DIR) / "VelTiempoSync-v1.sql";

// Runs the whole start-up on the store at `ruta` with default implementer settings and fresh
// process values, and keeps only whether it succeeded; what the start-up would have shown the user
// is collected in `ui` for the test to read.
bool Arrancar(TdmPrincipal& dm, const std::filesystem::path& ruta, test::TInteraccionGuionada& ui) {
    TValoresProceso valores;
    return TArranque::Iniciar(dm, ui, TAjustesImplementador{}, valores, ruta).Correcto();
}

// Every row of the query, one text per row with its columns separated by "|"; null is "<null>".
std::vector<std::string> Filas(TdmPrincipal& dm, const std::string& sql) {
    TConsulta q(dm);
    q.SQL(sql);
    std::vector<std::string> filas;
    for (q.Abrir(); !q.Eof(); q.Siguiente()) {
        std::string f;
        // Every value is followed by "|", so a row with ID 104 and COPIA 1 reads "104|1|"; null
        // shows as "<null>", so it stays distinct from an empty text, which leaves an empty field.
        for (const auto& v : q.Fila())
            f += (v.EsNulo() ? "<null>" : v.Texto()) + "|";
        filas.push_back(f);
    }
    return filas;
}

// Each query's text goes in before its rows, so a difference points to its table, and a table that
// lost all its rows still differs. gen_id with an increment of 0 reads a generator without
// advancing it, so taking the snapshot changes nothing.
std::vector<std::string> Contenido(TdmPrincipal& dm) {
    std::vector<std::string> todo;
    for (const char* sql :
         {"select * from TERMINALES order by ID",
          // The columns of the first version: later ones add to them.
          "select ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, MENSAJE_ERROR_ENVIO, "
          "TIPO_INCIDENCIA from MARCAJES order by ID",
          "select * from CONFIGURACION order by CODIGO", "select * from TIPOS_TERMINALES order by CODIGO",
          "select gen_id(GEN_TERMINALES, 0), gen_id(GEN_MARCAJES, 0) from rdb$database"}) {
        todo.push_back(sql);
        for (auto& f : Filas(dm, sql))
            todo.push_back(std::move(f));
    }
    return todo;
}

// What the program relies on of a schema: tables and views with their columns, indexes with their
// columns, generators, and the version.
std::vector<std::string> Esquema(TdmPrincipal& dm) {
    // The system tables' name columns are padded, hence the trims; user objects only, in a fixed
    // order, so an upgraded store and a new one can be compared list to list. Triggers are
    // compared too, by type, sequence and whether they are inactive.
    std::vector<std::string> todo;
    for (const char* sql : {
             "select trim(r.rdb$relation_name), trim(rf.rdb$field_name), rf.rdb$field_position, "
             "f.rdb$field_type, "
             "f.rdb$field_length, f.rdb$character_length, coalesce(rf.rdb$null_flag, 0) "
             "from rdb$relations r join rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name "
             "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
             "where coalesce(r.rdb$system_flag, 0) = 0 order by 1, 3",
             "select trim(i.rdb$index_name), trim(i.rdb$relation_name), coalesce(i.rdb$unique_flag, 0), "
             "trim(s.rdb$field_name), s.rdb$field_position from rdb$indices i "
             "join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
             "where coalesce(i.rdb$system_flag, 0) = 0 order by 1, 5",
             "select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
             "order by 1",
             "select trim(rdb$trigger_name), trim(rdb$relation_name), rdb$trigger_type, "
             "rdb$trigger_sequence, "
             "coalesce(rdb$trigger_inactive, 0) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 "
             "order by 1",
             "select VERSION from VERSION_ESQUEMA",
         })
        for (auto& f : Filas(dm, sql))
            todo.push_back(std::move(f));
    return todo;
}

// A store of the first version, with rows in every table and the generators advanced.
class AlmacenV1 : public ::testing::Test {
  protected:
    // Builds the first-version store, then connects with a secret protector whose key file lies in
    // the test's own folder; the company control setting stored through it must read back as
    // "secreto" after the upgrade.
    void SetUp() override {
        CrearBaseDatos({ruta.string(), "SYSDBA", ""}, kEsquemaV1);
        dm.FijarProtector(TProteccionSecretos(carpeta / "secretos.key"));
        dm.Conectar({ruta.string(), "SYSDBA", ""});
        // Without version 1 here the upgrade tests would have nothing to upgrade and could pass
        // without testing it.
        ASSERT_EQ(LeerVersionEsquema(dm), 1);
        // T1 gives every first-version column by position, T2 only the required ones so the rest
        // stay null; the last punch points at terminal 7, which has no row. The generators are
        // advanced so their values are part of the snapshot.
        for (const char* sql : {
                 "insert into TIPOS_TERMINALES (CODIGO, NOMBRE) values ('OTRO', null)",
                 "insert into TERMINALES values (gen_id(GEN_TERMINALES, 1), 'T1', 'Entrada', 'S', 'ANVIZ', "
                 "'IP', "
                 "'1', '10.0.0.5:5010', '02/21/2020 08:30:15', 25, '', '02/21/2020 08:31:00', -1, 'Sin "
                 "conexión')",
                 "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO) values "
                 "(gen_id(GEN_TERMINALES, 1), 'T2', 'Almacén ñ', 'N')",
                 // Sent OK, refused, pending, sent with no message.
                 "insert into MARCAJES values (gen_id(GEN_MARCAJES, 1), 1, '12', '03/05/2021 07:04:09', "
                 "'03/05/2021 08:00:00', 'OK', '0')",
                 "insert into MARCAJES values (gen_id(GEN_MARCAJES, 1), 1, 'O''Brien', '03/05/2021 "
                 "23:59:59', "
                 "'03/06/2021 10:00:00', 'Persona desconocida', '1')",
                 "insert into MARCAJES values (gen_id(GEN_MARCAJES, 1), 2, '77', '03/06/2021 00:00:00', "
                 "null, null, "
                 "'-1')",
                 "insert into MARCAJES values (gen_id(GEN_MARCAJES, 1), 7, '78', null, '03/06/2021 "
                 "10:00:00', null, "
                 "null)",
             })
            EjecutarSQL(dm, sql);
        GuardarConfiguracion(dm, kCompanyId, "EMP'1");
        GuardarConfiguracion(dm, kCompanyCtrl, "secreto");
        GuardarConfiguracion(dm, kPeriodoActualizacion, "15");
        // The snapshot is taken while still connected; tests that add rows of their own retake it
        // before the start-up.
        antes = Contenido(dm);
        // Left disconnected so that each test's start-up opens the store itself.
        dm.Desconectar();
    }
    // Declared before `ruta`, which is built from it: members initialise in declaration order.
    test::TCarpetaTemporal carpeta;
    const std::filesystem::path ruta = carpeta / "VelTiempoSync.gdb";
    TdmPrincipal dm;
    std::vector<std::string> antes;
};

} // namespace

TEST_F(AlmacenV1, StartUpUpgradesItKeepingEveryRow) {
    test::TInteraccionGuionada ui;
    // The errors are printed on failure so that a refused upgrade shows its reason.
    ASSERT_TRUE(Arrancar(dm, ruta, ui)) << ::testing::PrintToString(ui.errores);
    EXPECT_TRUE(ui.errores.empty());
    EXPECT_TRUE(ui.mensajes.empty());
    EXPECT_EQ(LeerVersionEsquema(dm), VersionEsquemaPrograma());
    EXPECT_EQ(Contenido(dm), antes);
    EXPECT_EQ(LeerConfiguracion(dm, kCompanyCtrl, ""), "secreto");
    // Statistics of the new index and of the ones made on the empty table are those of the rows.
    for (const char* indice : {"IX_MARCAJES_MENSAJE_ENVIO", "UQ_MARCAJES_MARCAJE", "IX_MARCAJES_PENDIENTES"})
        EXPECT_GT(std::stod(ConsultarValor(dm, std::string("select rdb$statistics from rdb$indices where "
                                                           "rdb$index_name = ") +
                                                   Entrecomillar(indice))),
                  0.0)
            << indice;
    // A second start on the upgraded store must succeed and find nothing to do: ActualizarEsquema
    // then returns the current version.
    dm.Desconectar();

    // The next start finds it up to date.
    test::TInteraccionGuionada otra;
    ASSERT_TRUE(Arrancar(dm, ruta, otra));
    EXPECT_EQ(ActualizarEsquema(dm), VersionEsquemaPrograma());
}

TEST_F(AlmacenV1, AnUpgradedStoreHasTheSchemaOfANewOne) {
    test::TInteraccionGuionada ui;
    ASSERT_TRUE(Arrancar(dm, ruta, ui));
    const auto actualizado = Esquema(dm);
    dm.Desconectar();

    // A store made at the program's version, the reference for what an upgraded one must look
    // like.
    test::TBaseDatosPrueba nueva;
    nueva.dm().Conectar({nueva.RutaBD().string(), "SYSDBA", ""});
    EXPECT_EQ(LeerVersionEsquema(nueva.dm()), VersionEsquemaPrograma());
    EXPECT_EQ(Esquema(nueva.dm()), actualizado);
}

// Copies are numbered by ID within each terminal, person and time, nulls matching nulls: 101, 104
// and 106 get 0, 1 and 2, and 103 and 105 get 0 and 1. Row 104 was sent and 101 was not, yet 101
// keeps 0, so sending plays no part. Row 102 is on terminal 2 and stays 0.
TEST_F(AlmacenV1, CopiesOfAPunchAreKeptNumberedAndTheEngineRefusesANewOne) {
    // Copies stored before the key existed: three of one punch, two of one without a time, and the
    // same person and time on another terminal (another punch).
    dm.Conectar({ruta.string(), "SYSDBA", ""});
    for (const char* sql : {
             "insert into MARCAJES values (101, 1, '13', '03/05/2021 07:04:09', null, null, '0')",
             "insert into MARCAJES values (102, 2, '13', '03/05/2021 07:04:09', null, null, '0')",
             "insert into MARCAJES values (103, 1, '55', null, null, null, '1')",
             "insert into MARCAJES values (104, 1, '13', '03/05/2021 07:04:09', '03/05/2021 08:00:00', 'OK', "
             "'1')",
             "insert into MARCAJES values (105, 1, '55', null, null, null, '0')",
             "insert into MARCAJES values (106, 1, '13', '03/05/2021 07:04:09', null, null, '0')",
         })
        EjecutarSQL(dm, sql);
    // Retaken so that the copies added above are part of what the upgrade must keep.
    antes = Contenido(dm);
    dm.Desconectar();

    test::TInteraccionGuionada ui;
    ASSERT_TRUE(Arrancar(dm, ruta, ui)) << ::testing::PrintToString(ui.errores);
    EXPECT_EQ(Contenido(dm), antes); // every row, every value
    EXPECT_EQ(Filas(dm, "select ID, COPIA from MARCAJES where ID > 100 order by ID"),
              (std::vector<std::string>{"101|0|", "102|0|", "103|0|", "104|1|", "105|1|", "106|2|"}));
    EXPECT_EQ(ConsultarValor(dm, "select count(*) from MARCAJES where COPIA <> 0"), "3");

    // A new copy of any of them is refused by the engine itself; another punch is not.
    for (const char* copia : {"(200, 1, '13', '03/05/2021 07:04:09')", "(201, 1, '55', null)"}) {
        SCOPED_TRACE(copia);
        // Each rejected insert must fail with the unique-punch constraint named in the message; an
        // insert that succeeds is recorded as a failure and the loop moves on to the next case.
        try {
            EjecutarSQL(dm,
                        std::string("insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values ") +
                            copia);
            ADD_FAILURE() << "a new copy was stored";
        } catch (const TErrorBD& e) {
            EXPECT_NE(std::string(e.what()).find(kRestriccionMarcajeUnico), std::string::npos) << e.what();
        }
    }
    // One second later is another punch: the same person and terminal are accepted, and the new
    // row's COPIA is 0.
    EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values (202, 1, '13', "
                    "'03/05/2021 07:04:10')");
    EXPECT_EQ(ConsultarValor(dm, "select COPIA from MARCAJES where ID = 202"), "0");
}

// A punch counts as refused when its message is neither null nor "OK", as these rows show:
// terminal 1 has O'Brien's row from the fixture plus 101, which gives 2; terminal 2 has 102, which
// gives 1; row 103 ("OK") and row 104 (null) add nothing.
TEST_F(AlmacenV1, TheUpgradeCountsTheRefusedPunchesAndItsTriggersKeepCounting) {
    // Refused on both terminals and on a terminal row that no longer exists; sent OK; sent with
    // no message (no refusal).
    dm.Conectar({ruta.string(), "SYSDBA", ""});
    for (const char* sql : {
             "insert into MARCAJES values (101, 1, '20', '03/07/2021 07:00:00', '03/07/2021 08:00:00', "
             "'Persona desconocida', '0')",
             "insert into MARCAJES values (102, 2, '20', '03/07/2021 07:00:00', '03/07/2021 08:00:00', "
             "'Baja', "
             "'0')",
             "insert into MARCAJES values (103, 2, '21', '03/07/2021 07:00:00', '03/07/2021 08:00:00', 'OK', "
             "'0')",
             "insert into MARCAJES values (104, 2, '22', '03/07/2021 07:00:00', '03/07/2021 08:00:00', null, "
             "'0')",
             "insert into MARCAJES values (105, 9, '20', '03/07/2021 07:00:00', '03/07/2021 08:00:00', "
             "'Baja', "
             "'0')",
         })
        EjecutarSQL(dm, sql);
    dm.Desconectar();

    test::TInteraccionGuionada ui;
    ASSERT_TRUE(Arrancar(dm, ruta, ui)) << ::testing::PrintToString(ui.errores);
    auto rechazados = [&] {
        std::map<int64_t, int64_t> r;
        for (const auto& [id, c] : ContarMarcajesPorTerminal(dm))
            r[id] = c.rechazados;
        return r;
    };
    // The upgrade stores a count for terminal 9 too, though it has no row; the per-terminal count
    // at the next step only lists terminals that exist.
    EXPECT_EQ(Filas(dm, "select ID_TERMINAL, DELTA from CONTEO_RECHAZOS order by 1"),
              (std::vector<std::string>{"1|2|", "2|1|", "9|1|"}));
    EXPECT_EQ(rechazados(), (std::map<int64_t, int64_t>{{1, 2}, {2, 1}}));

    // Turning 101 into "OK" takes one refusal from terminal 1; giving 103 another message adds one
    // to terminal 2, so the triggers keep the counts in step with each update.
    EjecutarSQL(dm, "update MARCAJES set MENSAJE_ERROR_ENVIO = 'OK' where ID = 101");
    EjecutarSQL(dm, "update MARCAJES set MENSAJE_ERROR_ENVIO = 'Otra' where ID = 103");
    EXPECT_EQ(rechazados(), (std::map<int64_t, int64_t>{{1, 1}, {2, 2}}));
}

TEST_F(AlmacenV1, AFailedStepLeavesTheStoreAsItWas) {
    // An object in the way of the step's index makes the step fail after part of the upgrade ran.
    dm.Conectar({ruta.string(), "SYSDBA", ""});
    // An index with the name the step creates, placed on another table, makes the step fail after
    // part of the upgrade has already run.
    EjecutarSQL(dm, "create index IX_MARCAJES_MENSAJE_ENVIO on CONFIGURACION (CODIGO)");
    antes = Contenido(dm);
    dm.Desconectar();

    test::TInteraccionGuionada ui;
    EXPECT_FALSE(Arrancar(dm, ruta, ui));
    // A failed start-up leaves the connection closed.
    EXPECT_FALSE(dm.Conectado());
    ASSERT_EQ(ui.errores.size(), 1u);
    const std::string esperado = "No se pudo actualizar la base de datos '" + ruta.string() +
                                 "' a la versión " + std::to_string(VersionEsquemaPrograma()) +
                                 "; no se ha modificado.\n";
    // Only the start is compared: the text after the line break is not fixed by this test.
    EXPECT_EQ(ui.errores[0].substr(0, esperado.size()), esperado) << ui.errores[0];

    // Reopened to check that the upgrade's partial work was undone: still version 1, every row as
    // before.
    dm.Conectar({ruta.string(), "SYSDBA", ""});
    EXPECT_EQ(LeerVersionEsquema(dm), 1);
    EXPECT_EQ(Contenido(dm), antes);
}

TEST(VersionEsquema, AStoreOfANewerProgramIsRefusedUntouched) {
    test::TBaseDatosPrueba bd;
    auto& dm = bd.dm();
    dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    const int futura = VersionEsquemaPrograma() + 1;
    // VERSION_ESQUEMA is redefined as a view returning one more than the program's version, and a
    // table the program does not know is added.
    EjecutarSQL(dm, "create or alter view VERSION_ESQUEMA (VERSION) as select " + std::to_string(futura) +
                        " from rdb$database");
    EjecutarSQL(dm, "create table NUEVA (X integer)");
    dm.Desconectar();

    test::TInteraccionGuionada ui;
    EXPECT_FALSE(Arrancar(dm, bd.RutaBD(), ui));
    EXPECT_FALSE(dm.Conectado());
    EXPECT_EQ(ui.errores, std::vector<std::string>{"La base de datos '" + bd.RutaBD().string() +
                                                   "' es de una versión más reciente del programa (versión " +
                                                   std::to_string(futura) + "); actualice VelTiempoSync."});
    dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    EXPECT_EQ(LeerVersionEsquema(dm), futura);
    // Called directly, the upgrade also refuses with its own error type, and the stored version
    // stays as it was.
    EXPECT_THROW(ActualizarEsquema(dm), TErrorEsquemaMasReciente);
    EXPECT_EQ(LeerVersionEsquema(dm), futura);
}
