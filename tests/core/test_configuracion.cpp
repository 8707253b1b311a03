// The settings store, with the company control code protected at rest.
#include "AjustesTerminal.h"
#include "BaseDatosPrueba.h"
#include "ErrorBD.h"
#include "General.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace vts;

// Each test gets its own test store with the data module connected to it in SetUp.
class Configuracion : public ::testing::Test {
  protected:
    void SetUp() override { dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""}); }
    test::TBaseDatosPrueba bd;
    // Declared after bd, and members are built in declaration order, so the reference binds to the
    // data module of an already built bd.
    TdmPrincipal& dm = bd.dm();
};

// A default is returned only for a missing row; a row whose VALOR is empty or NULL reads as "".
TEST_F(Configuracion, DefaultsApplyOnlyToMissingRows) {
    EXPECT_EQ(LeerConfiguracion(dm, "companyId", "def"), "def");
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values ('vacio', '')");
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values ('nulo', null)");
    EXPECT_EQ(LeerConfiguracion(dm, "vacio", "def"), "");
    EXPECT_EQ(LeerConfiguracion(dm, "nulo", "def"), "");
}

// The second save replaces the first, leaving one row with the quote and percent sign intact;
// saving "" then stores an empty text, not NULL.
TEST_F(Configuracion, SavingReplacesTheRowAndKeepsTheValueIntact) {
    GuardarConfiguracion(dm, "companyId", "AB'C");
    GuardarConfiguracion(dm, "companyId", "AB'C 50%");
    EXPECT_EQ(LeerConfiguracion(dm, "companyId", ""), "AB'C 50%");
    EXPECT_EQ(dm.ContarRegistros("select count(*) from CONFIGURACION where CODIGO = 'companyId'"), 1);
    GuardarConfiguracion(dm, "companyId", "");
    EXPECT_EQ(ConsultarFila(dm, "select VALOR from CONFIGURACION where CODIGO = 'companyId'")[0], TValor(""));
}

TEST_F(Configuracion, AFailedSaveKeepsTheOldValue) {
    GuardarConfiguracion(dm, "companyId", "antes");
    // A 2000-character value fails with TErrorBD, and the value saved before must still read back,
    // so the failed save left the old row in place.
    EXPECT_THROW(GuardarConfiguracion(dm, "companyId", std::string(2000, 'x')), TErrorBD);
    EXPECT_EQ(LeerConfiguracion(dm, "companyId", "perdido"), "antes");
}

// The secret must be absent from the stored text and from the database file's raw bytes, and the
// key file must be readable and writable by its owner alone.
TEST_F(Configuracion, CompanyCtrlIsNeverStoredInClear) {
    const std::string secreto = "S3cr3t-ctrl-code-4711";
    GuardarConfiguracion(dm, "companyCtrl", secreto);
    GuardarConfiguracion(dm, "companyCtrl", secreto); // the replaced row must not leak either
    // ConsultarValor gives the column as stored, the protected text, while LeerConfiguracion gives
    // the secret back.
    std::string guardado = ConsultarValor(dm, "select VALOR from CONFIGURACION where CODIGO = 'companyCtrl'");
    EXPECT_EQ(guardado.find(secreto), std::string::npos);
    EXPECT_EQ(LeerConfiguracion(dm, "companyCtrl", ""), secreto);
    dm.Desconectar();

    // The whole file is scanned as bytes, so a copy left in the replaced row would also be found.
    std::ifstream in(bd.RutaBD(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(secreto), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat(bd.FicheroClave().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Configuracion, UnprotectedAndUnopenableValues) {
    // A value stored in clear by an older program is read as it is.
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values ('companyCtrl', 'legacy')");
    EXPECT_EQ(LeerConfiguracion(dm, "companyCtrl", ""), "legacy");

    // A protected value that does not open is an error naming the key file and what to do, never
    // an empty text that could be sent as the code.
    GuardarConfiguracion(dm, "companyCtrl", "nuevo");
    // Text protected under dm's key, to be opened by a protector holding a different key.
    const std::string guardado = dm.Protector().Proteger("a");
    // A second protector with its own key file in the test folder; its first Proteger creates that
    // key.
    TProteccionSecretos otro(bd.Carpeta() / "otro.key");
    otro.Proteger("crea otra clave");
    struct TCaso {
        const char* nombre;
        std::function<std::string()> leer;
        std::string fichero;
    };
    // The cases run in order and the key file is removed only in the last, so the damaged-text
    // case still finds dm's key and fails on the text itself.
    const TCaso casos[] = {
        {"another key", [&] { return otro.Abrir(guardado); }, (bd.Carpeta() / "otro.key").string()},
        {"damaged text", [&] { return dm.Protector().Abrir("vts1:not-base64!"); },
         bd.FicheroClave().string()},
        {"key file lost",
         [&] {
             // Removed inside the lambda so it happens at this case's turn, not before the earlier
             // cases run.
             std::filesystem::remove(bd.FicheroClave());
             return LeerConfiguracion(dm, "companyCtrl", "x");
         },
         bd.FicheroClave().string()},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        try {
            const std::string valor = c.leer();
            ADD_FAILURE() << "opened as [" << valor << "]";
        } catch (const TErrorFicheroClave& e) {
            EXPECT_NE(std::string(e.what()).find(c.fichero), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Introduzca de nuevo los códigos"), std::string::npos)
                << e.what();
        }
    }
    // Saving again works with a new key.
    GuardarConfiguracion(dm, "companyCtrl", "otra vez");
    EXPECT_EQ(LeerConfiguracion(dm, "companyCtrl", ""), "otra vez");
}

// A directory in the key file's place can be neither read nor replaced by a new key file.
TEST_F(Configuracion, AnUnreadableKeyFileFailsTheSaveClearlyAndLosesNothing) {
    GuardarConfiguracion(dm, "companyCtrl", "antes");
    std::filesystem::remove(bd.FicheroClave());
    std::filesystem::create_directory(bd.FicheroClave()); // not a file: cannot be read or created
    try {
        GuardarConfiguracion(dm, "companyCtrl", "despues");
        FAIL() << "saved without a usable key";
    } catch (const TErrorFicheroClave& e) {
        EXPECT_NE(std::string(e.what()).find(bd.FicheroClave().string()), std::string::npos) << e.what();
    }
    // Still one row after the refused save: the earlier value is not lost.
    EXPECT_EQ(dm.ContarRegistros("select count(*) from CONFIGURACION where CODIGO = 'companyCtrl'"), 1);
}

// A key that another user could have planted or can read is neither used nor extended.
TEST(FicheroClave, OnlyAKeyOfTheUserInAPrivateFolderIsTrusted) {
    // estropear damages the folder or the file after the key has been created; enMensaje is a
    // fragment the refusal must contain.
    struct TCaso {
        const char* nombre;
        std::function<void(const std::filesystem::path& carpeta, const std::filesystem::path& fichero)>
            estropear;
        const char* enMensaje;
    };
    // A uid other than the running one, for the cases that hand the file or the folder to another
    // owner.
    const uid_t otroUsuario = ::geteuid() + 4321;
    const TCaso casos[] = {
        {"file readable by others", [](auto&, auto& f) { ::chmod(f.c_str(), 0644); }, "tiene permisos"},
        {"file writable by the group", [](auto&, auto& f) { ::chmod(f.c_str(), 0620); }, "tiene permisos"},
        {"folder writable by others", [](auto& c, auto&) { ::chmod(c.c_str(), 0777); },
         "puede ser modificada"},
        {"file of another user", [&](auto&, auto& f) { ASSERT_EQ(::chown(f.c_str(), otroUsuario, -1), 0); },
         "pertenece a otro usuario"},
        {"folder of another user", [&](auto& c, auto&) { ASSERT_EQ(::chown(c.c_str(), otroUsuario, -1), 0); },
         "pertenece a otro usuario"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        test::TCarpetaTemporal raiz;
        const auto carpeta = raiz / "veltiemposync";
        const auto fichero = carpeta / "secretos.key";
        // The first Proteger creates the folder and the key; the folder is then checked to be
        // 0700.
        TProteccionSecretos p(fichero);
        const std::string guardado = p.Proteger("secreto");
        struct stat st {};
        ASSERT_EQ(::stat(carpeta.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u); // made private
        c.estropear(carpeta, fichero);
        // Both uses must refuse, reading an existing value and protecting a new one, so a suspect
        // key is neither trusted nor extended; the message must name the folder, which the file's
        // path also contains.
        for (auto usar : {std::function<void()>([&] { (void)p.Abrir(guardado); }),
                          std::function<void()>([&] { (void)p.Proteger("otro"); })}) {
            try {
                usar();
                ADD_FAILURE() << "used an untrusted key file";
            } catch (const TErrorFicheroClave& e) {
                EXPECT_NE(std::string(e.what()).find(c.enMensaje), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(carpeta.string()), std::string::npos) << e.what();
            }
        }
    }
}

// Where the installation's key is: the environment, the settings, else beside the settings; the
// user's own key of earlier versions is only read.
TEST(FicheroClave, LocationFromTheEnvironmentTheSettingsOrBesideTheSettings) {
    test::TCarpetaTemporal carpeta;
    struct TEntorno {
        const char* nombre;
        const char* valor; // nullptr: unset
    };
    // Each variable is set or unset through a TVariableEntorno kept in puestas until f returns.
    auto conEntorno = [](std::initializer_list<TEntorno> entorno, const std::function<void()>& f) {
        std::vector<std::unique_ptr<test::TVariableEntorno>> puestas;
        for (const TEntorno& e : entorno)
            puestas.push_back(std::make_unique<test::TVariableEntorno>(e.nombre, e.valor));
        f();
    };
    const auto ini = carpeta / "VelTiempoSync.ini";
    // The settings file names the key's path under [Seguridad] FicheroClave.
    std::ofstream(ini) << "[Seguridad]\nFicheroClave=/var/lib/veltiemposync/secretos.key\n";
    const auto sinIni = carpeta / "etc" / "VelTiempoSync.ini";
    // The environment variable wins over the settings file's entry.
    conEntorno({{kVariableFicheroClave, "/srv/vts/clave"}, {"XDG_CONFIG_HOME", "/x"}},
               [&] { EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(ini), "/srv/vts/clave"); });
    // Without the variable the settings' entry is used; a settings file that does not exist gives
    // secretos.key in its folder; the earlier user key lies under XDG_CONFIG_HOME.
    conEntorno({{kVariableFicheroClave, nullptr}, {"XDG_CONFIG_HOME", "/x"}}, [&] {
        EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(ini), "/var/lib/veltiemposync/secretos.key");
        EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(sinIni), carpeta / "etc" / "secretos.key");
        EXPECT_EQ(TProteccionSecretos::RutaAnteriorDelUsuario(), "/x/veltiemposync/secretos.key");
    });
    // Without XDG_CONFIG_HOME the user's earlier key is looked for under HOME/.config.
    conEntorno({{kVariableFicheroClave, nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"HOME", "/home/u"}}, [&] {
        EXPECT_EQ(TProteccionSecretos::RutaAnteriorDelUsuario(),
                  "/home/u/.config/veltiemposync/secretos.key");
    });
    // With neither variable there is no user key; a protector with no path still returns text that
    // is not protected, but protecting fails with a message naming the environment variable.
    conEntorno({{kVariableFicheroClave, nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"HOME", nullptr}}, [&] {
        EXPECT_EQ(TProteccionSecretos::RutaAnteriorDelUsuario(), "");
        TProteccionSecretos sinLugar{std::filesystem::path()};
        EXPECT_EQ(sinLugar.Abrir("en claro"), "en claro"); // nothing protected: no key needed
        try {
            (void)sinLugar.Proteger("x");
            ADD_FAILURE() << "protected without a key file";
        } catch (const TErrorFicheroClave& e) {
            EXPECT_NE(std::string(e.what()).find(kVariableFicheroClave), std::string::npos) << e.what();
        }
    });
}

// A store whose codes were protected with the user's own key by an earlier version: the installation
// without a key of its own takes that key (a copy); one that has its own key stores the values
// again under it. Either way the user's key is no longer needed afterwards.
TEST(FicheroClave, ValuesUnderTheUsersKeyOfEarlierVersionsMoveToTheInstallationsKey) {
    // The false case has no installation key before the first read; the true case creates one
    // first, so the values must be stored again under it.
    for (const bool instalacionConClave : {false, true}) {
        SCOPED_TRACE(instalacionConClave ? "the installation has a key" : "the installation has none");
        test::TBaseDatosPrueba bd;
        auto& dm = bd.dm();
        dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
        const auto deUsuario = bd.Carpeta() / "home" / ".config" / "veltiemposync" / "secretos.key";
        const auto deInstalacion = bd.Carpeta() / "etc" / "secretos.key";
        std::filesystem::create_directories(deInstalacion.parent_path());
        // The fixture: written the way earlier versions did, under the user's key only.
        dm.FijarProtector(TProteccionSecretos(deUsuario));
        GuardarConfiguracion(dm, kCompanyCtrl, "ctrl-antiguo");
        GuardarCredencialTerminal(dm, 7, {"admin", "1234"});
        if (instalacionConClave) (void)TProteccionSecretos(deInstalacion).Proteger("crea la clave");

        // The user's key is given as an earlier key to read with; this first read is where both
        // values must move under the installation's key.
        dm.FijarProtector(TProteccionSecretos(deInstalacion, {deUsuario}));
        EXPECT_EQ(LeerConfiguracion(dm, kCompanyCtrl, ""), "ctrl-antiguo");
        const auto credencial = LeerCredencialTerminal(dm, 7);
        ASSERT_TRUE(credencial.Correcto());
        EXPECT_EQ(credencial->clave, "1234");

        // The user's key is gone: the installation's key alone opens both.
        std::filesystem::remove(deUsuario);
        // With the installation key alone both values still open, which shows the move happened;
        // the key file is left private to its owner.
        dm.FijarProtector(TProteccionSecretos(deInstalacion));
        EXPECT_EQ(LeerConfiguracion(dm, kCompanyCtrl, ""), "ctrl-antiguo");
        ASSERT_TRUE(LeerCredencialTerminal(dm, 7).Correcto());
        EXPECT_EQ(LeerCredencialTerminal(dm, 7)->usuario, "admin");
        struct stat st {};
        ASSERT_EQ(::stat(deInstalacion.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// The installation's key in a folder of the installation's group (root:group 0750, as
// /etc/veltiemposync): made 0640 for that group; a member reads it; anyone else is told to join
// the group, never to enter the codes again.
TEST(FicheroClave, TheInstallationsGroupSharesTheKeyAndOthersAreToldWhy) {
    // Root is needed to change owners and to become other users in the child processes.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play other users";
    // Fixed ids for the installation group, a member of it and an outsider.
    const gid_t grupo = 47311;
    const uid_t miembro = 47312, extrano = 47313;
    test::TCarpetaTemporal raiz;
    ::chmod(raiz.Ruta().c_str(), 0755);
    const auto etc = raiz / "veltiemposync";
    std::filesystem::create_directory(etc);
    ASSERT_EQ(::chown(etc.c_str(), 0, grupo), 0);
    ::chmod(etc.c_str(), 0750);
    const auto fichero = etc / "secretos.key";
    // Created in that folder, the key is made 0640 and given the folder's group.
    const std::string guardado = TProteccionSecretos(fichero).Proteger("compartido");
    struct stat st {};
    ASSERT_EQ(::stat(fichero.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_gid, grupo);

    // What another user reads with that key, from a child process that is that user.
    auto comoUsuario = [&](uid_t uid, bool enGrupo) {
        // The child's result comes back through a pipe: the child writes its text and exits, the
        // parent reads until end of file.
        int tubo[2];
        EXPECT_EQ(::pipe(tubo), 0);
        const pid_t hijo = ::fork();
        if (hijo == 0) {
            ::close(tubo[0]);
            const gid_t grupos[] = {grupo};
            std::string r;
            // Groups and gid are set before the uid, since after the uid is dropped they can no
            // longer be changed; the gid equals the uid, so the group is held only through
            // setgroups.
            if (::setgroups(enGrupo ? 1 : 0, grupos) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
                r = "no setuid";
            } else {
                try {
                    // Success carries a prefix so an opened value can never be mistaken for an
                    // error text.
                    r = "abierto:" + TProteccionSecretos(fichero).Abrir(guardado);
                } catch (const TErrorFicheroClave& e) {
                    r = e.what();
                }
            }
            (void)!::write(tubo[1], r.data(), r.size());
            ::_exit(0);
        }
        ::close(tubo[1]);
        std::string r;
        char b[512];
        // The parent closed its write end first, so this read ends once the child exits and its
        // end closes.
        for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;)
            r.append(b, static_cast<std::size_t>(n));
        ::close(tubo[0]);
        int estado = 0;
        ::waitpid(hijo, &estado, 0);
        return r;
    };
    // The member opens the value; the outsider's message names the file and asks to join the
    // group, with no request to enter the codes again.
    EXPECT_EQ(comoUsuario(miembro, true), "abierto:compartido");
    const std::string fuera = comoUsuario(extrano, false);
    EXPECT_NE(fuera.find("debe ser miembro del grupo"), std::string::npos) << fuera;
    EXPECT_NE(fuera.find(fichero.string()), std::string::npos) << fuera;
    EXPECT_EQ(fuera.find("Introduzca de nuevo"), std::string::npos) << fuera;
}
