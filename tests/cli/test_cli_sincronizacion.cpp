// The synchronisation commands as a script sees them: punch search output, run preconditions,
// resend, and the daemon's clean stop.

#include "PruebaCli.h"
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::TResultadoProceso;

namespace {

// Each test starts from a store with one inactive terminal and three punches on terminal 1, and
// with the service address pointing where nothing answers, so no test here reaches a real service.
class CliSincronizacion : public vts::test::TPruebaCli {
  protected:
    void SetUp() override {
        CrearTerminal("N");
        // Three punch states: row 1 never sent, row 2 sent and accepted, row 3 sent and refused
        // with TIPO_INCIDENCIA '-1'. Dates are month/day/year, so row 2 falls on 5 March at
        // 23:59:59 and row 3 on 6 March at midnight. The doubled quote stores the person id
        // O'Brien.
        const char* filas[] = {
            "(1, 1, '12', '03/05/2021 07:04:09', null, null, '0')",
            "(2, 1, 'O''Brien', '03/05/2021 23:59:59', '03/06/2021 10:00:00', 'OK', '1')",
            "(3, 1, '77', '03/06/2021 00:00:00', '03/06/2021 10:00:00', 'Persona desconocida', '-1')",
        };
        for (const char* f : filas)
            Sql(std::string(
                    "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, "
                    "MENSAJE_ERROR_ENVIO, TIPO_INCIDENCIA) values ") +
                f);
        // Set after the inserts so every command below that calls the service fails at once
        // instead of waiting.
        ServicioInalcanzable();
    }
};

} // namespace

TEST_F(CliSincronizacion, PunchesAsJsonKeyedByColumn) {
    // Without --estado only pending punches are listed, so of the three rows only row 1 comes
    // back.
    auto r = Cli({"punches", "1", "--json"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(r.salida,
              "{\"count\": 1, \"rows\": [\n  {\"ID\": 1, \"ID_TERMINAL\": 1, \"PERSON_ID\": \"12\", "
              "\"FECHA_HORA\": \"2021-03-05 07:04:09\", \"FECHA_HORA_ENVIADO\": null, "
              "\"MENSAJE_ERROR_ENVIO\": null, \"TIPO_INCIDENCIA\": \"0\"}\n]}\n");
    // The quote in O'Brien goes through the command line unescaped; finding exactly that row shows
    // the filter does not break on it.
    r = Cli({"punches", "1", "--estado", "todos", "--usuario", "O'Brien", "--json"});
    EXPECT_NE(r.salida.find("{\"count\": 1,"), std::string::npos) << r.salida;
    EXPECT_NE(r.salida.find("\"PERSON_ID\": \"O'Brien\""), std::string::npos);
    // The day range 2021-03-06 to 2021-03-06 keeps row 3 at 00:00:00 and leaves out row 2 at
    // 23:59:59 the day before, so the count is 1.
    r = Cli({"punches", "1", "--estado", "todos", "--desde", "2021-03-06", "--hasta", "2021-03-06"});
    EXPECT_NE(r.salida.find("Nº Registros: 1"), std::string::npos) << r.salida;
    EXPECT_NE(r.salida.find("Persona desconocida"), std::string::npos);
    // The description filter "%" matches any message, and among the refused punches only row 3 has
    // one.
    r = Cli({"punches", "1", "--estado", "error", "--descripcion", "%", "--json"});
    EXPECT_NE(r.salida.find("{\"count\": 1,"), std::string::npos) << r.salida;
}

// Exit code 2 marks a malformed command line; 1 marks a well-formed command refused by a check on
// the stored data.
TEST_F(CliSincronizacion, UsageAndPreconditionMessages) {
    struct TCaso {
        std::vector<std::string> args;
        int codigo;
        std::string enErrores;
    };
    const TCaso casos[] = {
        {{"punches", "1", "--estado", "enviado"}, 2, "--estado admite"},
        {{"punches", "1", "--desde", "5/3/2021"}, 2, "--desde admite AAAA-MM-DD"},
        {{"punches", "9"}, 1, "Debe seleccionar un terminal"},
        {{"punches"}, 2, "falta ID"},
        {{"sync", "--terminal", "9"}, 1, "Debe seleccionar un terminal"},
        {{"sync", "--terminal", "1"}, 1, "El terminal no está activo"},
        {{"resend", "1", "--estado", "ok"}, 2, "solo se vuelven a enviar los marcajes rechazados"},
    };
    // Each case is checked on its code and on a fragment of standard error, so the rest of the
    // message may change as long as the fragment stays.
    for (const auto& c : casos) {
        auto r = Cli(c.args);
        EXPECT_EQ(r.codigo, c.codigo) << c.args[0] << " " << r.errores;
        EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r.errores;
    }
}

TEST_F(CliSincronizacion, ResendMakesRefusedPunchesPendingWhenTheServiceIsDown) {
    // With no terminal to answer the question, the command takes No, changes nothing and exits 0;
    // the refused punch is still listed as an error on the next line.
    auto no = Cli({"resend", "1"}); // no terminal to answer the question: No
    EXPECT_EQ(no.codigo, 0);
    EXPECT_NE(no.salida.find("(sin terminal: no)"), std::string::npos) << no.salida;
    EXPECT_NE(Cli({"punches", "1", "--estado", "error"}).salida.find("Nº Registros: 1"), std::string::npos);

    // With --yes the refused punch is made pending and a run is attempted against the unreachable
    // service.
    auto si = Cli({"resend", "1", "--yes"});
    // The run failed for that terminal: the command fails and says why.
    EXPECT_EQ(si.codigo, 1) << si.errores;
    EXPECT_NE(si.errores.find("Terminal 1 (T1): "), std::string::npos) << si.errores;
    EXPECT_NE(si.errores.find("Error connecting VelTiempo"), std::string::npos) << si.errores;
    // None stay refused: the failed upload leaves row 3 pending, not refused again.
    EXPECT_NE(si.salida.find("Siguen rechazados tras el reenvío: 0"), std::string::npos) << si.salida;
    // The service could not be reached: the punch waits for the next run, with its old message.
    auto pendientes = Cli({"punches", "1", "--json"});
    // Pending now holds row 1 and row 3, and row 3 keeps its earlier error message.
    EXPECT_NE(pendientes.salida.find("{\"count\": 2,"), std::string::npos) << pendientes.salida;
    EXPECT_NE(pendientes.salida.find("\"MENSAJE_ERROR_ENVIO\": \"Persona desconocida\""), std::string::npos);
}

TEST_F(CliSincronizacion, TheDaemonStopsCleanlyOnSigterm) {
    // SIGTERM is already waiting when the daemon starts: it must stop at its first look.
    auto r = Ejecutar("veltiemposync-cli", {"--database", bd, "daemon"}, {}, SIGTERM);
    // The pending SIGTERM still lets the daemon print its start line, with the five-minute
    // interval, and its stop line before exiting 0.
    EXPECT_EQ(r.codigo, 0) << r.errores;
    const std::string& texto = r.salida;
    EXPECT_NE(texto.find("sincroniza cada 5 minutos"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Servicio VelTiempoSync detenido."), std::string::npos) << texto;
}

TEST_F(CliSincronizacion, ASyncAskedToStopEndsCleanlyBeforeTouchingATerminal) {
    {
        // The store is opened directly and closed at the end of the block, before the command
        // runs, to make terminal 1 active on an address where no terminal answers.
        vts::TdmPrincipal dm;
        dm.Conectar({bd, "SYSDBA", ""});
        vts::EjecutarSQL(dm, "update TERMINALES set ACTIVO = 'S', TIPO_CONEXION = 'IP', "
                             "DIRECCION_CONEXION = '127.0.0.3:5010' where ID = 1");
    }
    // Ctrl-C is already waiting when the run starts: no terminal is contacted, nothing aborts.
    auto r = Ejecutar("veltiemposync-cli", {"--database", bd, "sync"}, {}, SIGINT);
    // A run stopped by SIGINT before reaching any terminal is not a failure: exit 0, a "stop
    // requested" line, and no uncaught-exception abort.
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.errores.find("stop requested"), std::string::npos) << r.errores;
    EXPECT_EQ(r.errores.find("terminate called"), std::string::npos) << r.errores;
    vts::TdmPrincipal dm;
    dm.Conectar({bd, "SYSDBA", ""});
    // An empty last-download time shows the terminal was never contacted.
    EXPECT_EQ(vts::ConsultarValor(dm, "select FECHA_HORA_ULTIMA_DESCARGA from TERMINALES where ID = 1"), "");
}

TEST_F(CliSincronizacion, StatusTellsAMonitorWhichActiveTerminalIsUnhealthy) {
    // With its only terminal inactive, status reports healthy; the one pending punch is row 1.
    auto r = Cli({"status", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores; // the only terminal is inactive
    EXPECT_NE(r.salida.find("\"id\": 1, \"code\": \"T1\""), std::string::npos) << r.salida;
    EXPECT_NE(r.salida.find("\"pending\": 1"), std::string::npos) << r.salida;
    {
        vts::TdmPrincipal dm;
        dm.Conectar({bd, "SYSDBA", ""});
        vts::EjecutarSQL(dm, "update TERMINALES set ACTIVO = 'S' where ID = 1");
    }
    r = Cli({"status"});
    // An active terminal with no successful contact turns the exit code to 1 and shows FALLO.
    EXPECT_EQ(r.codigo, 1) << r.salida; // active and never reached
    EXPECT_NE(r.salida.find("FALLO"), std::string::npos) << r.salida;
}

// A monitor compares the times with its own clock: ISO 8601 with the offset the machine's zone had
// at each of them (winter and summer), null where nothing happened yet.
TEST_F(CliSincronizacion, StatusJsonTimesCarryTheirOffset) {
    // A POSIX TZ rule for a zone one hour ahead in winter and two in summer, set for this test
    // only so the offsets below do not depend on the machine's own zone.
    const vts::test::TVariableEntorno zona("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // December is winter and June summer, so the same rule yields +01:00 for the download and
    // +02:00 for the upload.
    Sql("update TERMINALES set FECHA_HORA_ULTIMA_DESCARGA = '12/16/2026 00:45:16', "
        "FECHA_HORA_ULTIMO_ENVIO = '06/16/2026 09:05:01' where ID = 1");
    const auto r = Cli({"status", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("\"lastDownload\": {\"time\": \"2026-12-16T00:45:16+01:00\""), std::string::npos)
        << r.salida;
    EXPECT_NE(r.salida.find("\"lastUpload\": {\"time\": \"2026-06-16T09:05:01+02:00\""), std::string::npos)
        << r.salida;
    // No contact was ever recorded, so the field is null rather than an empty time.
    EXPECT_NE(r.salida.find("\"lastContact\": null"), std::string::npos) << r.salida;
}

TEST_F(CliSincronizacion, TheDaemonWritesTheStatusFileAfterARun) {
    // --now makes the daemon run once at start; the pending SIGTERM then ends it after that run.
    auto r = Ejecutar("veltiemposync-cli", {"--database", bd, "daemon", "--now"}, {}, SIGTERM);
    EXPECT_EQ(r.codigo, 0) << r.errores;
    std::ifstream f(carpeta / "veltiemposync-estado.json");
    ASSERT_TRUE(f) << r.errores;
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // rfind at position 0 checks that the text starts with the terminals array.
    EXPECT_EQ(texto.rfind("{\"terminals\": [", 0), 0u) << texto;
    EXPECT_NE(texto.find("\"ok\": true}"), std::string::npos) << texto;
}
