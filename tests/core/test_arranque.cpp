// Start-up: the database beside the executable, its two messages, the settings read at start.
#include "AjustesImplementador.h"
#include "Arranque.h"
#include "BaseDatosPrueba.h"
#include "CrearBaseDatos.h"
#include "Diagnosticos.h"
#include "General.h"
#include "MotorEmbebido.h"
#include "Proceso.h"
#include "RutaAplicacion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using namespace vts;

namespace {

// Collects what one start left behind: the scripted interaction keeps the messages, errors and
// questions shown to the operator, valores receives the settings read from the store, and ok and
// error copy the TResultado so a test can compare the returned failure with what was shown.
struct TInicio {
    test::TInteraccionGuionada ui;
    TValoresProceso valores;
    bool ok = false;
    std::string error; // the failure's text, which is what the operator was shown
};

TInicio Arrancar(TdmPrincipal& dm, const std::filesystem::path& ruta) {
    TInicio r;
    TAjustesImplementador ajustes;
    ajustes.hostServicio = "ws.example.test";
    // Called without the trailing argument that the creation test passes as true; under this call
    // a missing store ends with the message checked in AMissingDatabaseEndsWithItsMessage.
    const TResultado<void> iniciado = TArranque::Iniciar(dm, r.ui, ajustes, r.valores, ruta);
    r.ok = iniciado.Correcto();
    r.error = iniciado.Error();
    return r;
}

} // namespace

// The directory comes from the executable, not from the working directory: the text ends in '/',
// so appending the program's short name gives a file that exists, and moving the working directory
// to "/" leaves the result unchanged.
TEST(Arranque, TheApplicationPathIsTheExecutablesRealDirectory) {
    const std::string ruta = RutaAplicacion();
    ASSERT_FALSE(ruta.empty());
    EXPECT_EQ(ruta.back(), '/');
    // This test program itself, whatever its name.
    EXPECT_TRUE(std::filesystem::exists(ruta + program_invocation_short_name));
    auto antes = std::filesystem::current_path();
    std::filesystem::current_path("/");
    EXPECT_EQ(RutaAplicacion(), ruta);
    std::filesystem::current_path(antes);
}

// BaseDatos/Ruta (and --database, which takes the same text) names a server's store in each of the
// engine's forms, used as written; anything else is a file, taken from the settings folder when
// relative. A server store has no engine lock directory, so nothing is recorded beside it.
TEST(Arranque, EveryServerAddressFormNamesAServerAndEveryOtherTextAFile) {
    // Settings point at an empty temporary folder so relative names resolve under it and the final
    // is_empty check sees anything written there; the previous folder is restored after the loop,
    // which has no ASSERT that could skip that step.
    test::TCarpetaTemporal carpeta;
    const auto antes = TAjustesImplementador::DirectorioConfiguracion();
    TAjustesImplementador::FijarDirectorioConfiguracion(carpeta.Ruta());
    struct TCaso {
        std::string ruta;
        bool servidor;
    };
    // Server forms are host:path, host/port:path, bracketed IPv6 with or without a port, and the
    // inet, inet4 and inet6 URLs; a colon after a slash, a space in the host, an empty host or an
    // empty path leaves the text a file name.
    const std::vector<TCaso> casos = {
        {"srv:/srv/VelTiempoSync.fdb", true},
        {"localhost:/srv/VelTiempoSync.fdb", true},
        {"127.0.0.1:/srv/VelTiempoSync.fdb", true},
        {"127.0.0.1/3057:/srv/VelTiempoSync.fdb", true},
        {"servidor.example.com/gds_db:/srv/x.fdb", true},
        {"localhost/3057:veltiempo", true}, // an alias of the server's databases.conf
        {"[::1]:/srv/x.fdb", true},
        {"[::1]/3057:/srv/x.fdb", true},
        {"inet://127.0.0.1:3057//srv/VelTiempoSync.fdb", true},
        {"inet://localhost//srv/x.fdb", true},
        {"inet4://srv:3057/veltiempo", true},
        {"inet6://[::1]:3057//srv/x.fdb", true},
        {"VelTiempoSync.gdb", false},
        {"datos/VelTiempoSync.gdb", false},
        {"/var/lib/veltiemposync/VelTiempoSync.gdb", false},
        {"/srv/a:b.gdb", false},
        {"./a:b.gdb", false},
        {"../x/y:z.gdb", false},
        {"a b:/x", false},
        {"srv:", false},
        {":/x", false},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.ruta);
        EXPECT_EQ(EsAlmacenRemoto(c.ruta), c.servidor);
        TAjustesImplementador ajustes;
        ajustes.rutaBaseDatos = c.ruta;
        // A relative file name is joined onto the settings folder, e.g. "datos/VelTiempoSync.gdb"
        // becomes <folder>/datos/VelTiempoSync.gdb; an absolute one such as
        // "/var/lib/veltiemposync/VelTiempoSync.gdb" is kept as written, like every server form.
        const std::filesystem::path esperada = c.servidor ? std::filesystem::path(c.ruta) : carpeta / c.ruta;
        EXPECT_EQ(TArranque::RutaAlmacen(ajustes),
                  c.ruta.front() == '/' ? std::filesystem::path(c.ruta) : esperada);
        if (c.servidor) {
            EXPECT_EQ(DirectorioBloqueos(c.ruta), std::filesystem::path());
            // PrepararMotor runs only for server forms, so the emptiness check after the loop
            // shows that preparing the engine for a server store wrote nothing into the settings
            // folder.
            PrepararMotor(ajustes, c.ruta);
        }
    }
    TAjustesImplementador::FijarDirectorioConfiguracion(antes);
    // Nothing written beside anything: no record and no lock directory for a server's store.
    EXPECT_TRUE(std::filesystem::is_empty(carpeta.Ruta()));
}

// The message names the store by its quoted file name only, without the folder, and the data
// module stays disconnected.
TEST(Arranque, AMissingDatabaseEndsWithItsMessage) {
    test::TCarpetaTemporal carpeta;
    TdmPrincipal dm;
    auto r = Arrancar(dm, carpeta / "VelTiempoSync.gdb");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.ui.mensajes,
              std::vector<std::string>{"No se encuentra la base de datos: 'VelTiempoSync.gdb'"});
    EXPECT_FALSE(dm.Conectado());
}

TEST(Arranque, FilesThatAreNotOurStoreGiveTheConnectionError) {
    test::TCarpetaTemporal carpeta;
    // Ten thousand 'z' bytes: a file that exists but is no store at all.
    const auto basura = carpeta / "basura.gdb";
    { std::ofstream(basura) << std::string(10000, 'z'); }
    const auto ajena = carpeta / "ajena.gdb";
    const auto script = carpeta / "ajena.sql";
    { std::ofstream(script) << "CREATE TABLE CLIENTES (ID INTEGER NOT NULL);"; }
    // A real store built from a one-table script with SYSDBA and an empty password; it opens but
    // lacks the program's tables, and it must fail exactly as the garbage file does.
    CrearBaseDatos({ajena.string(), "SYSDBA", ""}, script);

    for (const auto& ruta : {basura, ajena}) {
        TdmPrincipal dm;
        auto r = Arrancar(dm, ruta);
        EXPECT_FALSE(r.ok) << ruta;
        ASSERT_EQ(r.ui.errores.size(), 1u) << ruta;
        // rfind at position 0 is a starts-with test: the shown error begins with the
        // connection-error text and may carry more detail after it.
        EXPECT_EQ(r.ui.errores[0].rfind("Error al conectar con la BD.", 0), 0u) << r.ui.errores[0];
        EXPECT_EQ(r.error, r.ui.errores[0]);
        EXPECT_FALSE(dm.Conectado());
    }
}

// A file held by another process must give the connection error followed, on its own line, by the
// reason that the store is open in another process of the program.
TEST(Arranque, ADatabaseHeldByAnotherProcessIsNamedInTheMessage) {
    test::TBaseDatosPrueba bd;
    // isql attaches, answers a query (so it holds the file), and keeps it until its input ends.
    test::TProcesoHijo isql("isql-fb", {"-q", "-user", "SYSDBA", bd.RutaBD().string()});
    isql.Escribir("select 'conectado' from rdb$database;\n");
    // The start must wait until isql has answered, so the file is held when the start tries it;
    // the query's output is that sign.
    ASSERT_TRUE(isql.LeerHasta("conectado")) << "isql said: " << isql.Salida();
    TdmPrincipal dm;
    auto r = Arrancar(dm, bd.RutaBD());
    // isql's input is closed and the process awaited before any ASSERT can return from the test,
    // so the child ends in every outcome; a zero exit shows isql itself saw no error.
    isql.CerrarEntrada();
    EXPECT_EQ(isql.Esperar(), 0) << isql.Salida();
    ASSERT_FALSE(r.ok);
    ASSERT_EQ(r.ui.errores.size(), 1u);
    EXPECT_EQ(
        r.ui.errores[0],
        "Error al conectar con la BD.\nLa base de datos está abierta en otro proceso de VelTiempoSync.");
}

// The desktop program's offer to create a missing store: declined, accepted, and refused by a name
// that is taken (a dangling link, which is no store and is left as it is). The operator reads every
// shown text in Spanish; the engine's English detail goes to the log only.
TEST(Arranque, AMissingStoreIsCreatedOnlyWhenTheOperatorAccepts) {
    // One row per outcome: the operator's answer, whether the name is a dangling link, whether the
    // store ends up created and connected, and the expected starts of the returned and shown
    // errors.
    struct TCaso {
        const char* nombre;
        bool acepta;
        bool enlaceRoto;
        bool creada;
        const char* error;    // the start's failure text; "" when the start succeeds
        const char* mostrado; // the start of the one error shown; "" when none
    };
    // Declining returns a failure but shows no error; accepting succeeds with nothing shown; a
    // dangling link shows one error, the same text that is returned.
    const TCaso casos[] = {
        {"declined", false, false, false, "No se ha creado la base de datos '", ""},
        {"accepted", true, false, true, "", ""},
        {"a dangling link", true, true, false, "No se pudo crear la base de datos '",
         "No se pudo crear la base de datos '"},
    };
    for (const TCaso& c : casos) {
        test::TCarpetaTemporal carpeta;
        const auto ruta = carpeta / "VelTiempoSync.gdb";
        // The link points at a file that does not exist, so the start still asks (one question in
        // every case), yet the name is taken and creation fails.
        if (c.enlaceRoto) std::filesystem::create_symlink(carpeta / "en-otra-parte.gdb", ruta);
        // Captures diagnostic lines for this case, so the engine's own detail can be looked for
        // after the start.
        test::TDiagnosticos diagnosticos;
        test::TInteraccionGuionada ui;
        ui.respuestas = {c.acepta};
        TValoresProceso valores;
        TdmPrincipal dm;
        const TResultado<void> iniciado =
            TArranque::Iniciar(dm, ui, TAjustesImplementador{}, valores, ruta, true);

        EXPECT_EQ(iniciado.Correcto(), c.creada) << c.nombre;
        EXPECT_EQ(iniciado.Error().rfind(c.error, 0), 0u) << c.nombre << ": " << iniciado.Error();
        EXPECT_EQ(ui.preguntas.size(), 1u) << c.nombre;
        EXPECT_EQ(dm.Conectado(), c.creada) << c.nombre;
        // is_regular_file follows links, so a dangling link counts as no file; the next check
        // shows the link itself is still there.
        EXPECT_EQ(std::filesystem::is_regular_file(ruta), c.creada) << c.nombre;
        if (c.enlaceRoto) {
            EXPECT_TRUE(std::filesystem::is_symlink(ruta)) << c.nombre;
        }
        // Only the dangling link goes on: its shown reason must be in Spanish while the engine's
        // English text reaches the diagnostics alone.
        if (*c.mostrado == '\0') {
            EXPECT_TRUE(ui.errores.empty()) << c.nombre;
            continue;
        }
        ASSERT_EQ(ui.errores.size(), 1u) << c.nombre;
        EXPECT_EQ(ui.errores[0], iniciado.Error());
        EXPECT_NE(ui.errores[0].find("ya hay un fichero con ese nombre"), std::string::npos) << ui.errores[0];
        EXPECT_EQ(ui.errores[0].find("already exists"), std::string::npos) << ui.errores[0];
        EXPECT_TRUE(diagnosticos.Contiene("already exists")) << c.nombre;
    }
}

// A fresh test store: nothing shown, defaults in the process values (a period of 5 and empty
// company codes), the terminal tables open, and CONFIGURACION still empty, so no default is
// written back.
TEST(Arranque, AFirstStartReadsDefaultsAndWritesNothing) {
    test::TBaseDatosPrueba bd;
    auto r = Arrancar(bd.dm(), bd.RutaBD());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.ui.mensajes.empty());
    EXPECT_EQ(r.valores.URLBaseWS, "https://ws.example.test/veltiempo/ws/");
    EXPECT_EQ(r.valores.PeriodoActualizacion, 5);
    EXPECT_EQ(r.valores.CompanyId, "");
    EXPECT_EQ(r.valores.CompanyCtrl, "");
    EXPECT_TRUE(bd.dm().tbTerminales.Activo());
    EXPECT_TRUE(bd.dm().tbTiposTerminales.Activo());
    EXPECT_EQ(bd.dm().tbTiposTerminales.Campo("CODIGO").Texto(), "ANVIZ");
    EXPECT_EQ(bd.dm().ContarRegistros("select count(*) from CONFIGURACION"), 0);
}

// Settings are saved over a connection of their own, closed before the start connects the data
// module itself; the quote in "EMP'1" must come back unchanged.
TEST(Arranque, StoredSettingsAreReadIntoTheProcessValues) {
    test::TBaseDatosPrueba bd;
    bd.dm().Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    GuardarConfiguracion(bd.dm(), "URL_VELTIEMPO_BASE_WS", "https://otro.example.test/veltiempo/ws/");
    GuardarConfiguracion(bd.dm(), "companyId", "EMP'1");
    GuardarConfiguracion(bd.dm(), "companyCtrl", "ctrl");
    bd.dm().Desconectar();
    auto r = Arrancar(bd.dm(), bd.RutaBD());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.valores.URLBaseWS, "https://otro.example.test/veltiempo/ws/");
    EXPECT_EQ(r.valores.CompanyId, "EMP'1");
    EXPECT_EQ(r.valores.CompanyCtrl, "ctrl");
}

namespace {

// guardado is the stored text, nullptr for no row; periodo is the minutes placed in the process
// values; intervalo is what the read returns, periodo times 60000, e.g. 15 gives 900000; queda is
// the stored text afterwards.
struct TCasoPeriodo {
    const char* nombre;
    const char* guardado; // nullptr: no row
    int32_t periodo;
    // Needs 64 bits: 99999 minutes give 5999940000, beyond the 32-bit range.
    int64_t intervalo;
    const char* queda; // stored afterwards; nullptr: no row
};

// Lets failure output show the case's name instead of the struct's bytes.
void PrintTo(const TCasoPeriodo& c, std::ostream* os) {
    *os << c.nombre;
}

class PeriodoActualizacion : public ::testing::TestWithParam<TCasoPeriodo> {};

} // namespace

TEST_P(PeriodoActualizacion, ReadWithItsDefaultAndAnEmptyValueRewritten) {
    const TCasoPeriodo& c = GetParam();
    test::TBaseDatosPrueba bd;
    auto& dm = bd.dm();
    dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    // With nullptr no row is inserted at all; otherwise the text goes through Entrecomillar into
    // the SQL literal, so an empty text is a row with an empty value.
    if (c.guardado)
        EjecutarSQL(
            dm,
            std::string("insert into CONFIGURACION (CODIGO, VALOR) values ('PERIODO_ACTUALIZACION_MIN', ") +
                Entrecomillar(c.guardado) + ")");
    TValoresProceso v;
    EXPECT_EQ(TArranque::LeerPeriodoActualizacion(dm, v), c.intervalo);
    EXPECT_EQ(v.PeriodoActualizacion, c.periodo);
    TFila fila =
        ConsultarFila(dm, "select VALOR from CONFIGURACION where CODIGO = 'PERIODO_ACTUALIZACION_MIN'");
    // No row compares equal to an empty TValor; otherwise the row holds its text after the read.
    EXPECT_EQ(fila[0], c.queda ? TValor(c.queda) : TValor());
}

// Empty, "abc" and "12x" all give the default 5 minutes, but only the empty value is rewritten, as
// "5"; "0" is accepted and gives an interval of 0. Test names come from nombre.
INSTANTIATE_TEST_SUITE_P(Arranque, PeriodoActualizacion,
                         ::testing::Values(TCasoPeriodo{"NoRow", nullptr, 5, 300000, nullptr},
                                           TCasoPeriodo{"Empty", "", 5, 300000, "5"},
                                           TCasoPeriodo{"NotANumber", "abc", 5, 300000, "abc"},
                                           TCasoPeriodo{"Zero", "0", 0, 0, "0"},
                                           TCasoPeriodo{"Fifteen", "15", 15, 900000, "15"},
                                           TCasoPeriodo{"Largest", "99999", 99999, 5999940000LL, "99999"},
                                           TCasoPeriodo{"TrailingText", "12x", 5, 300000, "12x"}),
                         [](const auto& info) { return std::string(info.param.nombre); });
