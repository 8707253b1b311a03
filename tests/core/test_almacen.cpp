// The local store: creating it, the data-access operations, commits and naive date-times.
#include "BaseDatosPrueba.h"
#include "CrearBaseDatos.h"
#include "ErrorBD.h"
#include "General.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <link.h>

using namespace vts;

// An existing file must make CrearBaseDatos throw a runtime_error that says "already exists". The
// file's bytes must also be left untouched.
TEST(CrearBaseDatos, RefusesToOverwriteAnExistingFile) {
    test::TCarpetaTemporal carpeta;
    const auto ruta = carpeta / "VelTiempoSync.gdb";
    { std::ofstream(ruta) << "precious"; }
    try {
        CrearBaseDatos({ruta.string(), "SYSDBA", ""}, RutaScriptEsquema());
        FAIL() << "an existing file was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
    }
    // The content is read back as one whitespace-separated word, which is enough because
    // "precious" has no spaces.
    std::ifstream in(ruta);
    std::string contenido;
    in >> contenido;
    EXPECT_EQ(contenido, "precious");
}

// The monitoring table must report forced writes as 1 and page buffers equal to kPaginasCache. The
// schema must also hold the ANVIZ terminal type and both generators, and UTF8 must be the default
// character set.
TEST(CrearBaseDatos, CreatesTheSchemaWithForcedWritesOnAndItsOwnCache) {
    test::TBaseDatosPrueba bd;
    auto& dm = bd.dm();
    dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    EXPECT_EQ(ConsultarValor(dm, "select MON$FORCED_WRITES from MON$DATABASE"), "1");
    EXPECT_EQ(ConsultarValor(dm, "select MON$PAGE_BUFFERS from MON$DATABASE"), std::to_string(kPaginasCache));
    EXPECT_EQ(ConsultarValor(dm, "select NOMBRE from TIPOS_TERMINALES where CODIGO = 'ANVIZ'"),
              "Anviz (protocolo TC_B)");
    EXPECT_EQ(ConsultarValor(dm, "select count(*) from rdb$generators where rdb$generator_name in "
                                 "('GEN_TERMINALES', 'GEN_MARCAJES')"),
              "2");
    // The system column is fixed-width and padded with blanks, hence the trim before comparing.
    EXPECT_EQ(ConsultarValor(dm, "select trim(rdb$character_set_name) from rdb$database"), "UTF8");
}

TEST(CrearBaseDatos, TheScriptSplitsAtItsTerminatorOutsideTextsIdentifiersAndComments) {
    using TL = std::vector<std::string>;
    struct TCaso {
        const char* nombre;
        std::string script;
        TL sentencias;
    };
    const TCaso casos[] = {
        {"plain", "A;\nB ;", {"A", "\nB "}},
        {"no final semicolon", "A; B", {"A", " B"}},
        {"blank statements dropped", " ;\n; \t\r\n;A;;", {"A"}},
        {"semicolon in a text", "INSERT INTO T VALUES ('a;b'); X", {"INSERT INTO T VALUES ('a;b')", " X"}},
        {"doubled quote in a text", "V ('it''s; here'); X", {"V ('it''s; here')", " X"}},
        {"dashes in a text", "V ('--no comment'); X", {"V ('--no comment')", " X"}},
        {"quoted identifier", "CREATE TABLE \"a;'b\" (X INT); Y", {"CREATE TABLE \"a;'b\" (X INT)", " Y"}},
        {"line comment with quote and semicolon", "-- it's; here\nA; -- end", {"\nA"}},
        {"line comment inside a statement", "A -- x;\n B;", {"A \n B"}},
        {"block comment", "A /* it's; \n here */ B; C", {"A   B", " C"}},
        {"unterminated block comment", "A; /* ;", {"A"}},
        {"comment at the very end", "A;--", {"A"}},
        {"terminator set and reset",
         "A;\nSET TERM ^ ;\nB; C;^\nD ';^'^ set  term ; ^\nE;",
         {"A", "\nB; C;", "\nD ';^'", "\nE"}},
        {"SET TERM in a comment or text is no terminator",
         "-- SET TERM ^ ;\nA; 'SET TERM ^'; B",
         {"\nA", " 'SET TERM ^'", " B"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(SentenciasScript(c.script), c.sentencias);
    }
}

// bd is declared before dm, so the reference binds to a store object that is already built; each
// test connects to a fresh store as SYSDBA with an empty password.
class Almacen : public ::testing::Test {
  protected:
    void SetUp() override { bd.dm().Conectar({bd.RutaBD().string(), "SYSDBA", ""}); }
    test::TBaseDatosPrueba bd;
    TdmPrincipal& dm = bd.dm();
};

// A query that finds no row still yields one entry per selected column, each null. The
// single-value form gives empty text and the count gives 0.
TEST_F(Almacen, QueriesThatFindNothing) {
    TFila fila = ConsultarFila(dm, "select CODIGO, VALOR from CONFIGURACION where CODIGO = 'nada'");
    ASSERT_EQ(fila.size(), 2u);
    EXPECT_TRUE(fila[0].EsNulo());
    EXPECT_TRUE(fila[1].EsNulo());
    EXPECT_EQ(ConsultarValor(dm, "select VALOR from CONFIGURACION where CODIGO = 'nada'"), "");
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where ID_TERMINAL = 7"), 0);
}

// Two calls in a row with step 1 must return values that differ by exactly one.
TEST_F(Almacen, GeneratorValuesAreConsecutive) {
    int32_t a = dm.SiguienteId("GEN_MARCAJES", 1);
    EXPECT_EQ(dm.SiguienteId("GEN_MARCAJES", 1), a + 1);
}

// The text mixes apostrophes, a doubled apostrophe, a percent sign, underscores and a backslash.
// Entrecomillar doubles each apostrophe and wraps the whole in single quotes, as "O'Brien"
// becoming 'O''Brien' shows, and the stored value reads back identical.
TEST_F(Almacen, QuotedValuesKeepApostrophesAndPercentSigns) {
    const std::string raro = "AB'C 100% _x_ '' \\";
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values ('k', " + Entrecomillar(raro) + ")");
    EXPECT_EQ(ConsultarValor(dm, "select VALOR from CONFIGURACION where CODIGO = 'k'"), raro);
    EXPECT_EQ(Entrecomillar(""), "''");
    EXPECT_EQ(Entrecomillar("O'Brien"), "'O''Brien'");
}

// The 31-character code is longer than the column, so TErrorBD is thrown. The count of 1
// afterwards, the ANVIZ row from the schema, shows the shared query still works.
TEST_F(Almacen, AQuotedTextLongerThanItsColumnMakesTheStatementFail) {
    EXPECT_THROW(EjecutarSQL(dm, "insert into TIPOS_TERMINALES (CODIGO) values (" +
                                     Entrecomillar(std::string(31, 'x')) + ")"),
                 TErrorBD);
    // The failure leaves the shared query usable.
    EXPECT_EQ(dm.ContarRegistros("select count(*) from TIPOS_TERMINALES"), 1);
}

// The engine finds its ICU by trying versioned library names in turn; a program that opens a store
// looks those names up beside the ICU it has loaded instead of along the whole library path.
TEST(BibliotecasIcu, TheEnginesIcuNamesAreLookedUpBesideTheProgramsOwn) {
    std::string icu;
    // The callback returns 1 to stop at the first loaded object whose path holds /libicuuc.so.; a
    // null name is read as empty and skipped.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* datos) -> int {
            const std::string ruta = info->dlpi_name ? info->dlpi_name : "";
            if (ruta.find("/libicuuc.so.") == std::string::npos) return 0;
            *static_cast<std::string*>(datos) = ruta;
            return 1;
        },
        &icu);
    ASSERT_FALSE(icu.empty()) << "this program has no ICU loaded";
    // directorio keeps its trailing slash, so directorio plus a name is a full path: for
    // /a/b/libicuuc.so.X it is /a/b/, and propio is libicuuc.so.X.
    const std::string directorio = icu.substr(0, icu.rfind('/') + 1);
    const std::string propio = icu.substr(directorio.size());

    // The loaded version answers to its bare name.
    void* h = dlopen(propio.c_str(), RTLD_LAZY);
    ASSERT_NE(h, nullptr) << dlerror();
    // RTLD_NOLOAD returns the handle of an object already loaded without loading it, so equal
    // handles mean the bare name reached the loaded library. Each successful dlopen adds a
    // reference, hence two dlclose calls.
    EXPECT_EQ(h, dlopen(icu.c_str(), RTLD_LAZY | RTLD_NOLOAD));
    dlclose(h);
    dlclose(h);

    // A version that is not there fails, looked for in that directory alone.
    for (const char* nombre : {"libicuuc.so.4_19", "libicui18n.so.419"}) {
        SCOPED_TRACE(nombre);
        // The error text must contain the directory joined with the name, showing the lookup was
        // made only in the loaded ICU's directory.
        EXPECT_EQ(dlopen(nombre, RTLD_LAZY), nullptr);
        const char* error = dlerror();
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find(directorio + nombre), std::string::npos) << error;
    }

    // Any other name goes along the library path as before.
    void* m = dlopen("libm.so.6", RTLD_LAZY);
    EXPECT_NE(m, nullptr) << dlerror();
    if (m) dlclose(m);
}

// The test opens no transaction around EjecutarSQL, so the value the other attachment sees shows
// the call committed by itself.
TEST_F(Almacen, EveryStatementIsCommittedAtOnce) {
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values ('k', 'v')");
    // A second attachment sees it only if it was committed.
    TdmPrincipal otro;
    otro.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    EXPECT_EQ(ConsultarValor(otro, "select VALOR from CONFIGURACION where CODIGO = 'k'"), "v");
}

// The cursor over unsent punches stays open while each row's update commits in its own
// ConservandoConsultas transaction. All five rows must still be visited, and another attachment
// then counts five sent.
TEST_F(Almacen, WritesThatKeepTheQueryOpenLetItStream) {
    const int32_t t = bd.CrearTerminal("T1");
    for (int i = 1; i <= 5; ++i)
        EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID) values (" + std::to_string(i) +
                            ", " + std::to_string(t) + ", '" + std::to_string(i) + "')");
    dm.qMarcajes.SQL("select * from MARCAJES where ID_TERMINAL = " + std::to_string(t) +
                     " and FECHA_HORA_ENVIADO is null");
    dm.qMarcajes.Abrir();
    int vistos = 0;
    for (; !dm.qMarcajes.Eof(); dm.qMarcajes.Siguiente()) {
        ++vistos;
        TTransaccion escritura(dm, EConfirmacion::ConservandoConsultas);
        EjecutarSQL(
            dm, "update MARCAJES set MENSAJE_ERROR_ENVIO = 'OK', FECHA_HORA_ENVIADO = '01/01/2024 10:00:00' "
                "where ID = " +
                    dm.qMarcajes.Campo("ID").Texto());
        escritura.Confirmar();
    }
    EXPECT_EQ(vistos, 5);
    TdmPrincipal otro;
    otro.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    EXPECT_EQ(otro.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is not null"), 5);
}

// The literal '02/21/2020 08:30:15' is read month first. The count wraps a derived table with line
// breaks inside and must still return 1.
TEST_F(Almacen, DerivedTableCountAndMonthDayYearLiterals) {
    const int32_t t = bd.CrearTerminal("T1");
    EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values (1, " +
                        std::to_string(t) + ", '1', '02/21/2020 08:30:15')");
    EXPECT_EQ(
        dm.ContarRegistros(
            "select count(*) from (select * from MARCAJES\n where FECHA_HORA >= '02/21/2020 00:00:00'\n)"),
        1);
}

// In Europe/Madrid clocks jump from 02:00 to 03:00 on 31 March 2024, so 02:30 does not exist
// there. Both rows must still read back as 02:30, showing wall-clock times pass through without
// any zone conversion.
TEST_F(Almacen, WallClockTimesSurviveADaylightSavingGap) {
    const vts::test::TZonaHoraria madrid("Europe/Madrid");
    const int32_t t = bd.CrearTerminal("T1");
    const TFechaHora hueco = TFechaHora::De(2024, 3, 31, 2, 30);
    // Through a cursor (bound parameters) and through a literal.
    TTablaCursor tbMarcajes{dm, "MARCAJES", "ID", true};
    tbMarcajes.Abrir();
    tbMarcajes.Anadir();
    tbMarcajes.Asignar("ID", 1);
    tbMarcajes.Asignar("ID_TERMINAL", t);
    tbMarcajes.Asignar("PERSON_ID", "7");
    tbMarcajes.Asignar("FECHA_HORA", hueco);
    tbMarcajes.Asignar("COPIA", 0); // a cursor inserts every column, this one too
    tbMarcajes.Post();
    EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values (2, " +
                        std::to_string(t) + ", '8', '" + FechaHoraSQL(hueco) + "')");
    for (int id : {1, 2}) {
        TFila fila = ConsultarFila(dm, "select FECHA_HORA from MARCAJES where ID = " + std::to_string(id));
        ASSERT_TRUE(fila[0].EsFechaHora()) << id;
        EXPECT_EQ(FechaHoraISO(fila[0].FechaHora()), "2024-03-31 02:30:00") << id;
    }
}

// 20000 bytes of 'x' are not a store, and a missing path is not one either; both must throw
// TErrorBD and leave dm unconnected.
TEST(ConexionBD, FilesThatAreNotAStoreFailWithTheEnginesText) {
    test::TCarpetaTemporal carpeta;
    const auto basura = carpeta / "VelTiempoSync.gdb";
    { std::ofstream(basura) << std::string(20000, 'x'); }
    TdmPrincipal dm;
    EXPECT_THROW(dm.Conectar({basura.string(), "SYSDBA", ""}), TErrorBD);
    EXPECT_THROW(dm.Conectar({(carpeta / "missing.gdb").string(), "SYSDBA", ""}), TErrorBD);
    EXPECT_FALSE(dm.Conectado());
}
