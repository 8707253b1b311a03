// Input the command line refuses, as a script meets it: each bad value or line is refused with a
// message naming the option or setting and the accepted form (exit 2 for usage, 1 for a refused
// operation), and the store is left exactly as it was.
#include "Consulta.h"
#include "PruebaCli.h"

#include <gtest/gtest.h>

using vts::test::TResultadoProceso;

namespace {

class CliEntrada : public vts::test::TPruebaCli {
  protected:
    void SetUp() override {
        // 1: inactive but configured, its address a port that refuses (reaching it would store an
        // error); 2: inactive and not configured.
        CrearTerminal("N", "IP", vts::test::DireccionLocal(puerto.Numero()));
        Sql("insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO) "
            "values (2, 'T2', 'Salida', 'N')");
        Sql("insert into CONFIGURACION (CODIGO, VALOR) values ('companyId', '12345')");
        Sql("insert into CONFIGURACION (CODIGO, VALOR) values ('URL_VELTIEMPO_BASE_WS', "
            "'https://127.0.0.3/veltiempo/ws/')");
    }
    // Every row of the terminals and the settings, as text.
    std::string Almacen() {
        std::string texto;
        Consultar([&](vts::TdmPrincipal& dm) {
            for (const char* sql :
                 {"select * from TERMINALES order by ID", "select * from CONFIGURACION order by CODIGO"}) {
                vts::TConsulta q(dm);
                q.SQL(sql);
                for (q.Abrir(); !q.Eof(); q.Siguiente()) {
                    for (const auto& v : q.Fila())
                        texto += (v.EsNulo() ? "null" : v.Texto()) + "|";
                    texto += "\n";
                }
            }
        });
        return texto;
    }
    vts::test::TPuertoSinEscucha puerto;
};

} // namespace

TEST_F(CliEntrada, BadInputIsRefusedWithItsCauseAndNothingIsStored) {
    const std::string antes = Almacen();
    struct TCaso {
        std::vector<std::string> args;
        std::string entrada; // standard input
        int codigo;
        std::vector<std::string> enErrores;
    };
    const TCaso casos[] = {
        // Terminal fields, by the terminal's own limits.
        {{"terminal", "set", "1", "--id-terminal", "-5"},
         "",
         2,
         {"--id-terminal", "de 0 a 2147483647", "'-5'"}},
        {{"terminal", "set", "1", "--id-terminal", "4294967296"}, "", 2, {"--id-terminal", "'4294967296'"}},
        {{"terminal", "set", "1", "--id-terminal", "2147483648"}, "", 2, {"--id-terminal", "'2147483648'"}},
        {{"terminal", "set", "1", "--id-terminal", "+7"}, "", 2, {"--id-terminal", "'+7'"}},
        {{"terminal", "set", "1", "--activo", "S", "--direccion", std::string(500, 'a')},
         "",
         2,
         {"--direccion admite como mucho 100 caracteres, no 500"}},
        {{"terminal", "set", "1", "--direccion", std::string(101, 'n')},
         "",
         2,
         {"--direccion admite como mucho 100 caracteres, no 101"}},
        {{"terminal", "set", "1", "--activo", ""}, "", 2, {"--activo admite S o N"}},
        {{"terminal", "set", "1", "--conexion", "ip"}, "", 2, {"--conexion admite IP, COM o USB", "'ip'"}},
        // A communication password: its form, never its text, in the message.
        {{"terminal", "set", "1", "--clave-comunicacion", "s3creto"},
         "",
         2,
         {"--clave-comunicacion admite USUARIO:CLAVE"}},
        {{"terminal", "set", "1", "--clave-comunicacion", "admin:"}, "", 2, {"USUARIO:CLAVE"}},
        {{"terminal", "set", "1", "--clave-comunicacion", "admin:s3creto-de-13"},
         "",
         2,
         {"hasta 12 caracteres"}},
        {{"terminal", "set", "1", "--activo", "S", "--conexion", "USB", "--clave-comunicacion", "-"},
         "\n",
         1,
         {"--clave-comunicacion", "vacía"}},
        {{"terminal", "set", "1", "--activo", "S", "--clave-comunicacion", "-"},
         "s3creto\n",
         1,
         {"--clave-comunicacion", "USUARIO:CLAVE", "no se ha guardado nada"}},
        // The company's control code: an empty line is no code.
        {{"settings", "set", "companyCtrl", "-"}, "\n", 1, {"companyCtrl", "vacía"}},
        {{"settings", "set", "companyCtrl", "-"}, "\r\n", 1, {"companyCtrl", "vacía"}},
        {{"check-company", "--company-ctrl", "-"}, "\n", 1, {"--company-ctrl", "vacía"}},
        // A download reaches active terminals only, as a run and the full download do.
        {{"download", "1"}, "", 1, {"El terminal no está activo"}},
        {{"download", "2"}, "", 1, {"El terminal no está activo"}},
        {{"download", "1x"}, "", 2, {"ID admite un número entero"}},
        // Settings: get and set agree on the keys.
        {{"settings", "get", "FOO"}, "", 2, {"ajuste desconocido 'FOO'", "PERIODO_ACTUALIZACION_MIN"}},
        {{"settings", "set", "FOO", "1"}, "", 2, {"ajuste desconocido 'FOO'"}},
        {{"settings", "get", "TERMINAL_1_CLAVE"}, "", 2, {"ajuste desconocido 'TERMINAL_1_CLAVE'"}},
        {{"settings", "set", "UMBRAL_DERIVA_RELOJ_S", "-1"},
         "",
         2,
         {"UMBRAL_DERIVA_RELOJ_S admite un número entero"}},
        {{"settings", "set", "companyId", "1", "2"}, "", 2, {"argumento inesperado 2"}},
        // The command line itself.
        {{"punches", "1", "--desde", "2021-13-01"}, "", 2, {"--desde admite AAAA-MM-DD", "'2021-13-01'"}},
        {{"punches", "1", "--estado", "rechazado"}, "", 2, {"--estado admite todos, pendiente, ok o error"}},
        {{"daemon", "--period-ms", "0"}, "", 2, {"--period-ms admite un número positivo"}},
        {{"terminal", "nope"}, "", 2, {"orden desconocida 'terminal nope'"}},
        {{"terminal"}, "", 2, {"falta la orden", "terminal set"}},
        {{"terminals", "--database"}, "", 2, {"la opción --database necesita un valor"}},
        {{"sync", "--terminal"}, "", 2, {"la opción --terminal necesita un valor"}},
        {{"resend", "1", "--yes=no"}, "", 2, {"la opción --yes no admite valor"}},
        {{"settings", "set", "companyId", "-x"}, "", 2, {"opción desconocida -x"}},
    };
    for (const auto& c : casos) {
        std::string linea;
        for (const auto& a : c.args)
            linea += a.substr(0, 20) + " ";
        SCOPED_TRACE(linea);
        const TResultadoProceso r = Cli(c.args, c.entrada);
        EXPECT_EQ(r.codigo, c.codigo) << r.errores;
        for (const auto& texto : c.enErrores)
            EXPECT_NE(r.errores.find(texto), std::string::npos) << texto << "\n" << r.errores;
        EXPECT_EQ(r.errores.find("s3creto"), std::string::npos) << r.errores;
        EXPECT_EQ(r.salida.find("s3creto"), std::string::npos) << r.salida;
        EXPECT_EQ(Almacen(), antes);
    }
}

TEST_F(CliEntrada, ValuesAtTheLimitsAreStoredWhole) {
    const std::string direccion = std::string(99, 'n') + "ñ"; // 100 characters, 101 bytes
    TResultadoProceso r = Cli({"terminal", "set", "1", "--activo", "S", "--id-terminal", "2147483647",
                               "--direccion", direccion, "--clave-comunicacion", "-"},
                              "usuario-de12:clave-de-12c\n");
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(Valor("select ID_TERMINAL from TERMINALES where ID = 1"), "2147483647");
    EXPECT_EQ(Valor("select DIRECCION_CONEXION from TERMINALES where ID = 1"), direccion);
    EXPECT_NE(Cli({"terminal", "show", "1"}).salida.find("Clave de comunicación:   guardada"),
              std::string::npos);
    // An empty value still empties a column, and removes the password.
    r = Cli({"terminal", "set", "1", "--activo", "N", "--id-terminal", "", "--clave-comunicacion", ""});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(Valor("select coalesce(ID_TERMINAL, 'null') from TERMINALES where ID = 1"), "null");
    EXPECT_NE(Cli({"terminal", "show", "1"}).salida.find("Clave de comunicación:   ninguna"),
              std::string::npos);
    // A value that starts with a dash follows "--"; the global options may follow the command.
    ASSERT_EQ(Cli({"settings", "set", "companyId", "--", "-x"}).codigo, 0);
    EXPECT_EQ(Cli({"settings", "get", "companyId", "--verbose"}).salida, "-x\n");
    // The drift threshold is a setting of its own, with its default.
    EXPECT_EQ(Cli({"settings", "get", "UMBRAL_DERIVA_RELOJ_S"}).salida, "120\n");
    ASSERT_EQ(Cli({"settings", "set", "UMBRAL_DERIVA_RELOJ_S", "30"}).codigo, 0);
    EXPECT_EQ(Cli({"settings", "get", "UMBRAL_DERIVA_RELOJ_S"}).salida, "30\n");
}

// Every command has its help: usage, a paragraph and a sentence per option; the program's help
// says in one line what each command does.
TEST_F(CliEntrada, TheHelpOfEveryCommand) {
    const TResultadoProceso programa = Cli({"--help"});
    ASSERT_EQ(programa.codigo, 0);
    const std::vector<std::string> ordenes{
        "init-db",       "settings get",   "settings set", "terminals",    "terminal set", "terminal show",
        "terminal test", "terminal clock", "download",     "download-all", "import",       "check-company",
        "version-check", "sync",           "punches",      "resend",       "daemon",       "status"};
    for (const auto& orden : ordenes) {
        SCOPED_TRACE(orden);
        // One line in the program's help: the name, then its sentence.
        const auto linea = programa.salida.find("\n  " + orden + " ");
        ASSERT_NE(linea, std::string::npos) << programa.salida;
        const std::string resto = programa.salida.substr(linea + 3 + orden.size());
        EXPECT_NE(resto.substr(0, resto.find('\n')).find_first_not_of(' '), std::string::npos);

        std::vector<std::string> args;
        for (std::size_t p = 0, q; p < orden.size(); p = q + 1) {
            q = std::min(orden.find(' ', p), orden.size());
            args.push_back(orden.substr(p, q - p));
        }
        args.push_back("--help");
        const TResultadoProceso r = Cli(args);
        EXPECT_EQ(r.codigo, 0) << r.errores;
        EXPECT_EQ(r.salida.rfind("Uso: veltiemposync-cli [--config DIR] [--database FICHERO] " + orden, 0),
                  0u)
            << r.salida;
        EXPECT_NE(r.salida.find("\nOpciones:\n"), std::string::npos) << r.salida;
        // Each option of the usage line (after the global ones) has its line in the list, with a
        // sentence.
        const std::string uso = r.salida.substr(0, r.salida.find("\n\n"));
        for (std::size_t p = uso.find("[--", uso.find("FICHERO]")); p != std::string::npos;
             p = uso.find("[--", p + 1)) {
            const std::string opcion = uso.substr(p + 1, uso.find_first_of(" ]\n", p) - p - 1);
            EXPECT_NE(r.salida.find("\n  " + opcion + " "), std::string::npos) << opcion << "\n" << r.salida;
        }
    }
    const TResultadoProceso opcion = Cli({"terminal", "set", "--help"});
    EXPECT_NE(opcion.salida.find(
                  "--id-terminal N        El número del terminal: entero decimal de 0 a 2147483647."),
              std::string::npos)
        << opcion.salida;
}
