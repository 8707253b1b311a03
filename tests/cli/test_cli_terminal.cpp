// The terminal commands as a script sees them, against an emulated terminal on loopback TCP.
#include "EmuladorAnviz.h"
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::TResultadoProceso;

namespace {

// Each test starts from one inactive terminal 1; the tests that download make it active and point
// it at an emulator on loopback.
class CliTerminal : public vts::test::TPruebaCli {
  protected:
    void SetUp() override { CrearTerminal("N"); }
    // The emulator listens on a port it picks itself, so the address is built from that port each
    // time.
    static std::string Direccion(vts::anviz::TEmuladorAnviz& e) {
        return "127.0.0.1:" + std::to_string(e.Puerto());
    }
    // Counts the punches the emulator still marks as new; a download that clears the marks brings
    // this to zero. Each flag adds 0 or 1.
    static size_t Nuevos(vts::anviz::TEmuladorAnviz& e) {
        size_t n = 0;
        for (const auto& m : e.Marcajes())
            n += m.nuevo;
        return n;
    }
};

} // namespace

TEST_F(CliTerminal, DownloadStoresThePunchesOnceClearsTheMarksAndShowsTheOutcome) {
    // Each line is person;flag;time. These five records become four stored punches, as the counts
    // below expect.
    const auto fichero = carpeta / "registros.txt";
    std::ofstream(fichero) << "4294967295;0;2026-10-25 21:11:29\n"
                              "1099511627775;1;2024-02-29 23:59:59\n"
                              "12;0;2024-03-01 08:00:00\n"
                              "12;1;2024-03-01 08:00:00\n"
                              "13;2;2024-03-01 08:00:00\n";
    vts::anviz::TOpcionesEmulador o;
    // The emulator serves the punches from this file instead of generating them.
    o.ficheroRegistros = fichero.string();
    vts::anviz::TEmuladorEnHilo emulador(o);
    Sql("update TERMINALES set ACTIVO = 'S', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '" +
        Direccion(*emulador) + "'");

    // The first download reads all five records, stores four punches and clears the emulator's new
    // marks.
    TResultadoProceso r = Cli({"download", "1"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    // Five records read, status OK, four punches pending to send.
    EXPECT_NE(r.salida.find("(5)  OK   4"), std::string::npos) << r.salida; // count, status, pending punches
    EXPECT_EQ(Nuevos(*emulador), 0u);
    EXPECT_EQ(Valor("select count(*) from MARCAJES where ID_TERMINAL = 1 and FECHA_HORA_ENVIADO is null"),
              "4");
    // The long person id is stored once, exactly as written in the file.
    EXPECT_EQ(Valor("select count(*) from MARCAJES where PERSON_ID = '1099511627775'"), "1");
    // The terminal records five, the records read, not the four punches stored.
    EXPECT_EQ(Valor("select NUM_MARCAJES_ULTIMA_DESCARGA from TERMINALES"), "5");
    // A successful download leaves no error message; coalesce turns null into the text 'null' so
    // the check can tell it from an empty string.
    EXPECT_EQ(Valor("select coalesce(MENSAJE_ERROR_ULTIMA_DESCARGA, 'null') from TERMINALES"), "null");

    // Nothing new the second time; the full download reads everything again and adds nothing.
    r = Cli({"download", "1", "--json"});
    // The second download finds nothing new, so the terminal's pending count stays 4.
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("\"CIMG_ESTADO_ULTIMA_DESCARGA\": \"OK\", \"CPTES_ENVIAR\": 4"),
              std::string::npos);
    // download-all reads every record again whatever the marks say; all five are already stored,
    // so none is added.
    r = Cli({"download-all", "1"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("5 registros leídos, 0 marcajes nuevos guardados"), std::string::npos)
        << r.salida;
    EXPECT_EQ(Valor("select count(*) from MARCAJES"), "4");
}

TEST_F(CliTerminal, DownloadRecordsAFailedConnection) {
    // Holds a port with nothing listening on it, so the connection is refused rather than left to
    // time out.
    const vts::test::TPuertoSinEscucha puerto;
    const std::string direccion = "127.0.0.1:" + std::to_string(puerto.Numero());
    Sql("update TERMINALES set ACTIVO = 'S', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '" + direccion + "'");
    const TResultadoProceso r = Cli({"download", "1"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("ERROR AL CONECTAR A LA IP " + direccion), std::string::npos) << r.errores;
    EXPECT_NE(r.salida.find("(ERROR)  ERROR"), std::string::npos) << r.salida;
    // A failed connection is stored as -1 in the last-download count.
    EXPECT_EQ(Valor("select NUM_MARCAJES_ULTIMA_DESCARGA from TERMINALES"), "-1");
}

TEST_F(CliTerminal, SetRunsTheDialogsChecksWhenActive) {
    // A second terminal type, so the unknown-type message lists both valid types.
    Sql("insert into TIPOS_TERMINALES (CODIGO, NOMBRE) values ('OTRO', 'Otro')");
    struct TCaso {
        std::vector<std::string> args;
        int codigo;
        std::string enErrores;
    };
    // The IP and terminal-id checks apply only because --activo S is given; the same values on an
    // inactive terminal would be stored unchecked.
    const TCaso casos[] = {
        {{"terminal", "set", "1", "--activo", "S", "--conexion", "IP"}, 1, "Debe indicar la IP"},
        {{"terminal", "set", "1", "--activo", "S", "--id-terminal", "", "--conexion", "USB"},
         1,
         "Debe indicar el Id del Terminal"},
        {{"terminal", "set", "1", "--tipo", "NOPE"},
         1,
         "Tipo de terminal desconocido 'NOPE'; los tipos válidos son: ANVIZ, OTRO"},
        {{"terminal", "set", "1", "--id-terminal", "1a"}, 2, "--id-terminal admite el número del terminal"},
        {{"terminal", "set", "1", "--id-terminal", "4294967297"}, 2, "no '4294967297'"},
        {{"terminal", "set", "9", "--activo", "S"}, 1, "no existe el terminal 9"},
        {{"terminal", "set", "1", "--activo", "X"}, 2, "--activo admite S o N"},
        {{"terminal", "set", "1", "--conexion", "TCP"}, 2, "--conexion admite IP, COM o USB"},
        {{"terminal", "download-all", "1"}, 2, "orden desconocida"},
        {{"download-all", "1"}, 1, "El terminal no está activo"},
    };
    for (const auto& c : casos) {
        const TResultadoProceso r = Cli(c.args);
        // args.back() names the case in a failure report.
        EXPECT_EQ(r.codigo, c.codigo) << c.args.back();
        EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r.errores;
    }
    // Nothing was stored by the failed checks.
    EXPECT_EQ(Valor("select trim(ACTIVO) || coalesce(TIPO_CONEXION, '-') || ID_TERMINAL from TERMINALES"),
              "N-1");

    // USB needs no address, so activation passes its checks.
    TResultadoProceso r = Cli({"terminal", "set", "1", "--activo", "S", "--conexion", "USB"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("Activo"), std::string::npos);
    // Active now: emptying the address of a COM terminal fails the check.
    r = Cli({"terminal", "set", "1", "--conexion", "COM", "--direccion", ""});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("Debe indicar el puerto COM"), std::string::npos) << r.errores;
    // An inactive terminal is stored unchecked.
    r = Cli({"terminal", "set", "1", "--activo", "N", "--tipo", ""});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(Valor("select trim(ACTIVO) || coalesce(TIPO_TERMINAL, '-') || TIPO_CONEXION from TERMINALES"),
              "N-USB");
}

TEST_F(CliTerminal, ShowPrintsTheStoredConfigurationButNeverThePassword) {
    // The password column appears only as whether one is stored: false here.
    TResultadoProceso r = Cli({"terminal", "show", "1", "--json"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(r.salida,
              "{\"ID\": 1, \"COD_TERMINAL_VELTIEMPO\": \"T1\", \"DESCRIPCION\": \"Entrada\", "
              "\"ACTIVO\": \"N\", \"TIPO_TERMINAL\": \"ANVIZ\", \"ID_TERMINAL\": \"1\", "
              "\"TIPO_CONEXION\": null, \"DIRECCION_CONEXION\": null, "
              "\"NOMBRE_TIPO_TERMINAL\": \"Anviz (protocolo TC_B)\", \"CLAVE_COMUNICACION\": false}\n");

    // The key is given as user:password; the listing below may show only "guardada".
    ASSERT_EQ(Cli({"terminal", "set", "1", "--activo", "S", "--conexion", "IP", "--direccion",
                   "192.0.2.7:5010", "--clave-comunicacion", "admin:s3creto"})
                  .codigo,
              0);
    r = Cli({"terminal", "show", "1"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    // Each label is padded to the same column and framed by newlines, so a match is a whole line.
    for (const char* linea :
         {"\nActivo:                  S\n", "\nTipo de Terminal:        ANVIZ (Anviz (protocolo TC_B))\n",
          "\nId. Terminal:            1\n", "\nTipo Conexión:           IP\n",
          "\nDirección:               192.0.2.7:5010\n", "\nClave de comunicación:   guardada\n"})
        EXPECT_NE(r.salida.find(linea), std::string::npos) << linea << r.salida;
    // The secret part of the key never appears in the text output.
    EXPECT_EQ(r.salida.find("s3creto"), std::string::npos);

    r = Cli({"terminal", "show", "9"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("no existe el terminal 9"), std::string::npos) << r.errores;
}

TEST_F(CliTerminal, ConnectionTest) {
    // Default options; only the connection is tested, so the terminal need not be active.
    vts::anviz::TEmuladorEnHilo emulador(vts::anviz::TOpcionesEmulador{});
    Sql("update TERMINALES set TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '" + Direccion(*emulador) + "'");
    TResultadoProceso r = Cli({"terminal", "test", "1"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(r.salida, "Conexión establecida correctamente\n");
    const vts::test::TPuertoSinEscucha puerto;
    const std::string direccion = "127.0.0.1:" + std::to_string(puerto.Numero());
    // The same terminal now points at a port with nothing listening.
    Sql("update TERMINALES set DIRECCION_CONEXION = '" + direccion + "'");
    r = Cli({"terminal", "test", "1"});
    EXPECT_EQ(r.codigo, 1);
    // The operator's line in one language; the library's English detail on a log line of its own.
    std::istringstream lineas(r.errores);
    std::vector<std::string> operador, registro;
    // A line holding " INFO terminal: " is a log line; every other line goes to the operator's
    // list.
    for (std::string l; std::getline(lineas, l);)
        (l.find(" INFO terminal: ") != std::string::npos ? registro : operador).push_back(l);
    EXPECT_EQ(operador,
              std::vector<std::string>{"ERROR AL CONECTAR A LA IP " + direccion + " (conexión rechazada)"})
        << r.errores;
    ASSERT_EQ(registro.size(), 1u) << r.errores;
    // The log line ends with the library's detail naming the refused address.
    EXPECT_TRUE(registro[0].ends_with("connection refused by " + direccion)) << r.errores;
}

TEST_F(CliTerminal, CtrlCCancelsTheFullDownload) {
    vts::anviz::TOpcionesEmulador o;
    // Fifty generated punches, all marked new in the emulator.
    o.generar = 50;
    vts::anviz::TEmuladorEnHilo emulador(o);
    Sql("update TERMINALES set ACTIVO = 'S', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '" +
        Direccion(*emulador) + "'");
    // SIGINT is pending when the command starts, so the cancel is seen before any record is read.
    const TResultadoProceso r =
        Ejecutar("veltiemposync-cli", {"--database", bd, "download-all", "1"}, {}, SIGINT);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("Descarga cancelada: 0 registros leídos"), std::string::npos) << r.errores;
    // A cancelled full download stores none of its punches.
    EXPECT_EQ(Valor("select count(*) from MARCAJES"), "0");
    // Connected before the cancel was seen: the attempt's time is stored, its outcome untouched.
    EXPECT_EQ(Valor("select coalesce(NUM_MARCAJES_ULTIMA_DESCARGA, -2) from TERMINALES "
                    "where FECHA_HORA_ULTIMA_DESCARGA is not null"),
              "-2");
    // The emulator's marks are not cleared: all fifty punches are still new.
    EXPECT_EQ(Nuevos(*emulador), 50u);
}
