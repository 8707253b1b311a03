// The CLI as a script sees it: exit statuses, messages and output of the store commands.
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using vts::test::Ejecutar;

// Commands without the fixture's store (Sin) and with it (ConBD).
class CliAlmacen : public vts::test::TPruebaCli {
  protected:
    vts::test::TResultadoProceso Sin(std::vector<std::string> args) {
        return Ejecutar("veltiemposync-cli", std::move(args));
    }
    vts::test::TResultadoProceso ConBD(std::vector<std::string> args) { return Cli(std::move(args)); }
};

TEST_F(CliAlmacen, InitDbRefusesAnExistingFile) {
    auto r = Sin({"init-db", bd});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("ya existe"), std::string::npos) << r.errores;
}

TEST_F(CliAlmacen, SettingsRoundTripWithTheControlCodeMasked) {
    EXPECT_EQ(ConBD({"settings", "get", "PERIODO_ACTUALIZACION_MIN"}).salida, "5\n");
    EXPECT_EQ(ConBD({"settings", "set", "companyId", "EMP'1 100%"}).codigo, 0);
    EXPECT_EQ(ConBD({"settings", "get", "companyId"}).salida, "EMP'1 100%\n");
    EXPECT_EQ(Ejecutar("veltiemposync-cli", {"--database", bd, "settings", "set", "companyCtrl", "-"},
                       "clave-secreta\n")
                  .codigo,
              0);
    auto r = ConBD({"settings", "get", "companyCtrl"});
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(r.salida, "********\n");
    EXPECT_EQ(r.salida.find("clave-secreta"), std::string::npos);
}

TEST_F(CliAlmacen, ExitStatusesAndMessages) {
    struct TCaso {
        std::vector<std::string> args;
        int codigo;
        std::string enErrores;
    };
    const TCaso casos[] = {
        {{"--database", (carpeta / "otra.gdb").string(), "terminals"},
         1,
         "No se encuentra la base de datos: 'otra.gdb'"},
        {{"--database", (carpeta / "otra.gdb").string(), "terminals"}, 1, (carpeta / "otra.gdb").string()},
        {{"--database", (carpeta / "otra.gdb").string(), "terminals"}, 1, "init-db"},
        {{"--database", bd, "terminals", "--nope"}, 2, "opción desconocida --nope"},
        {{"--database", bd, "settings", "get"}, 2, "falta CLAVE"},
        {{"no-such-command"}, 2, "orden desconocida"},
        {{"--database"}, 2, "la opción --database necesita un valor"},
        {{"--database", bd, "settings", "set", "PERIODO", "5"},
         2,
         "los ajustes son: PERIODO_ACTUALIZACION_MIN, "},
        {{"--database", bd, "settings", "set", "PERIODO_ACTUALIZACION_MIN", "-1"},
         2,
         "un número entero de minutos"},
        {{"--database", bd, "settings", "set", "PERIODO_ACTUALIZACION_MIN", "5 min"}, 2, "un número entero"},
    };
    for (const auto& c : casos) {
        auto r = Sin(c.args);
        EXPECT_EQ(r.codigo, c.codigo) << c.args.back();
        EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r.errores;
    }
    auto ayuda = Sin({"terminals", "--help"});
    EXPECT_EQ(ayuda.codigo, 0);
    EXPECT_NE(ayuda.salida.find("--json"), std::string::npos);
}

TEST_F(CliAlmacen, CorruptDatabaseGivesTheConnectionError) {
    const auto roto = carpeta / "roto.gdb";
    { std::ofstream(roto) << std::string(40000, '\x01'); }
    auto r = Sin({"--database", roto.string(), "terminals"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("Error al conectar con la BD."), std::string::npos) << r.errores;
}

TEST_F(CliAlmacen, TerminalsAsJson) {
    EXPECT_EQ(ConBD({"terminals", "--json"}).salida, "[]\n");
    // A terminal row written straight into the store (the import command comes with the web client).
    const std::string sql =
        "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
        "TIPO_CONEXION, ID_TERMINAL, FECHA_HORA_ULTIMA_DESCARGA, NUM_MARCAJES_ULTIMA_DESCARGA) "
        "values (7, 'T\"1', 'Entrada', 'N', 'ANVIZ', 'USB', '1', '12/14/2020 00:00:00', -1);\n";
    std::ofstream(carpeta / "in.sql") << sql << "commit;\n";
    ASSERT_EQ(std::system(("isql-fb -q -user SYSDBA " + bd + " -i " + (carpeta / "in.sql").string()).c_str()),
              0);
    const vts::test::TVariableEntorno zona("TZ", "UTC0"); // the status times carry the zone's offset
    auto r = ConBD({"terminals", "--json"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(
        r.salida.find("\"ID\": 7, \"COD_TERMINAL_VELTIEMPO\": \"T\\\"1\", \"DESCRIPCION\": \"Entrada\", "
                      "\"ACTIVO\": \"N\", \"CESTADO\": \"No Activo\""),
        std::string::npos)
        << r.salida;
    EXPECT_NE(
        r.salida.find(
            "\"CIMG_ESTADO_ULTIMA_DESCARGA\": \"ERROR\", \"CPTES_ENVIAR\": 0, "
            "\"CIMG_ESTADO_ULTIMO_ENVIO\": \"\", \"CESTADO_ULTIMO_ENVIO\": \"\", \"DERIVA_RELOJ_S\": null, "
            "\"active\": false, \"ok\": true, \"lastDownload\": {\"time\": \"2020-12-14T00:00:00+00:00\", "
            "\"count\": -1, \"error\": \"\"}"),
        std::string::npos)
        << r.salida;
}

// Texts and dates follow the operator's locale; with none (C, POSIX) they are Spanish, the
// product's language, never the C locale's English month names. A language without a translation
// keeps the Spanish texts but its own date format.
TEST_F(CliAlmacen, TextsAndDatesFollowTheOperatorsLocaleSpanishByDefault) {
    std::ofstream(carpeta / "in.sql")
        << "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, "
           "FECHA_HORA_ULTIMA_DESCARGA, NUM_MARCAJES_ULTIMA_DESCARGA) "
           "values (7, 'T1', 'Entrada', 'N', '12/14/2020 15:35:12', 37);\ncommit;\n";
    ASSERT_EQ(std::system(("isql-fb -q -user SYSDBA " + bd + " -i " + (carpeta / "in.sql").string()).c_str()),
              0);
    const struct {
        const char* variable;
        const char* locale;
        const char* fecha;
        const char* mensaje;
    } casos[] = {
        {"LC_ALL", "C", "14/12/2020 15:35:12 (37)", "ajuste desconocido 'NOPE'; los ajustes son: "},
        {"LC_ALL", "C.UTF-8", "14/12/2020 15:35:12 (37)", "ajuste desconocido 'NOPE'"},
        {"LC_ALL", "es_ES.UTF-8", "14/12/2020 15:35:12 (37)", "ajuste desconocido 'NOPE'"},
        {"LC_ALL", "en_US.UTF-8", "12/14/2020 3:35:12", "unknown setting 'NOPE'; the settings are: "},
        {"LC_ALL", "de_DE.UTF-8", "14.12.2020 15:35:12 (37)", "ajuste desconocido 'NOPE'"},
        // Only the dates' locale named: German dates, the texts of a C locale.
        {"LC_TIME", "de_DE.UTF-8", "14.12.2020 15:35:12 (37)", "ajuste desconocido 'NOPE'"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.locale);
        // Put back after each case, also when one fails.
        const vts::test::TVariableEntorno lcAll("LC_ALL", nullptr), lang("LANG", "C.UTF-8");
        const vts::test::TVariableEntorno variable(c.variable, c.locale);
        auto r = ConBD({"terminals"});
        EXPECT_EQ(r.codigo, 0) << r.errores;
        EXPECT_NE(r.salida.find(c.fecha), std::string::npos) << r.salida;
        r = ConBD({"settings", "set", "NOPE", "1"});
        EXPECT_EQ(r.codigo, 2);
        EXPECT_NE(r.errores.find(c.mensaje), std::string::npos) << r.errores;
    }
}

TEST_F(CliAlmacen, AReadOnlyDatabaseRefusesWritesAndKeepsItsValues) {
    ASSERT_EQ(ConBD({"settings", "set", "companyId", "antes"}).codigo, 0);
    ASSERT_EQ(std::system(("gfix -mode read_only -user SYSDBA " + bd).c_str()), 0);
    auto r = ConBD({"settings", "set", "companyId", "despues"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("read-only database"), std::string::npos) << r.errores;
    EXPECT_EQ(ConBD({"settings", "get", "companyId"}).salida, "antes\n");
    EXPECT_EQ(ConBD({"terminals"}).codigo, 0);
}

TEST_F(CliAlmacen, InitDbWithoutAFileCreatesTheStoreTheOtherCommandsUse) {
    const std::string nueva = (carpeta / "nueva.gdb").string();
    auto r = Sin({"--database", nueva, "init-db"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(Sin({"--database", nueva, "terminals", "--json"}).salida, "[]\n");
    EXPECT_EQ(Sin({"--database", nueva, "init-db"}).codigo, 1); // never over an existing store
}
