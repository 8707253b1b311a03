// The settings store, with the company control code protected at rest.
#include "BaseDatosPrueba.h"
#include "ErrorBD.h"
#include "General.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using namespace vts;

class Configuracion : public ::testing::Test {
  protected:
    void SetUp() override { dm.Conectar({bd.RutaBD().string(), "SYSDBA", ""}); }
    test::BaseDatosPrueba bd;
    TdmPrincipal& dm = bd.dm();
};

TEST_F(Configuracion, DefaultsApplyOnlyToMissingRows) {
    EXPECT_EQ(LeerConfiguracion(dm, "companyId", "def"), "def");
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values ('vacio', '')");
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values ('nulo', null)");
    EXPECT_EQ(LeerConfiguracion(dm, "vacio", "def"), "");
    EXPECT_EQ(LeerConfiguracion(dm, "nulo", "def"), "");
}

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
    EXPECT_THROW(GuardarConfiguracion(dm, "companyId", std::string(2000, 'x')), ErrorBD);
    EXPECT_EQ(LeerConfiguracion(dm, "companyId", "perdido"), "antes");
}

TEST_F(Configuracion, CompanyCtrlIsNeverStoredInClear) {
    const std::string secreto = "S3cr3t-ctrl-code-4711";
    GuardarConfiguracion(dm, "companyCtrl", secreto);
    GuardarConfiguracion(dm, "companyCtrl", secreto); // the replaced row must not leak either
    std::string guardado = ConsultarValor(dm, "select VALOR from CONFIGURACION where CODIGO = 'companyCtrl'");
    EXPECT_EQ(guardado.find(secreto), std::string::npos);
    EXPECT_EQ(LeerConfiguracion(dm, "companyCtrl", ""), secreto);
    dm.Desconectar();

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
    const std::string guardado = dm.Protector().Proteger("a");
    TProteccionSecretos otro(bd.Carpeta() / "otro.key");
    otro.Proteger("crea otra clave");
    struct Caso {
        const char* nombre;
        std::function<std::string()> leer;
        std::string fichero;
    };
    const Caso casos[] = {
        {"another key", [&] { return otro.Abrir(guardado); }, (bd.Carpeta() / "otro.key").string()},
        {"damaged text", [&] { return dm.Protector().Abrir("vts1:not-base64!"); },
         bd.FicheroClave().string()},
        {"key file lost",
         [&] {
             std::filesystem::remove(bd.FicheroClave());
             return LeerConfiguracion(dm, "companyCtrl", "x");
         },
         bd.FicheroClave().string()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        try {
            const std::string valor = c.leer();
            ADD_FAILURE() << "opened as [" << valor << "]";
        } catch (const ErrorFicheroClave& e) {
            EXPECT_NE(std::string(e.what()).find(c.fichero), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Introduzca de nuevo los códigos"), std::string::npos)
                << e.what();
        }
    }
    // Saving again works with a new key.
    GuardarConfiguracion(dm, "companyCtrl", "otra vez");
    EXPECT_EQ(LeerConfiguracion(dm, "companyCtrl", ""), "otra vez");
}

TEST_F(Configuracion, AnUnreadableKeyFileFailsTheSaveClearlyAndLosesNothing) {
    GuardarConfiguracion(dm, "companyCtrl", "antes");
    std::filesystem::remove(bd.FicheroClave());
    std::filesystem::create_directory(bd.FicheroClave()); // not a file: cannot be read or created
    try {
        GuardarConfiguracion(dm, "companyCtrl", "despues");
        FAIL() << "saved without a usable key";
    } catch (const ErrorFicheroClave& e) {
        EXPECT_NE(std::string(e.what()).find(bd.FicheroClave().string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(dm.ContarRegistros("select count(*) from CONFIGURACION where CODIGO = 'companyCtrl'"), 1);
}

// A key that another user could have planted or can read is neither used nor extended.
TEST(FicheroClave, OnlyAKeyOfTheUserInAPrivateFolderIsTrusted) {
    struct Caso {
        const char* nombre;
        std::function<void(const std::filesystem::path& carpeta, const std::filesystem::path& fichero)>
            estropear;
        const char* enMensaje;
    };
    const uid_t otroUsuario = ::geteuid() + 4321;
    const Caso casos[] = {
        {"file readable by others", [](auto&, auto& f) { ::chmod(f.c_str(), 0644); }, "tiene permisos"},
        {"file writable by the group", [](auto&, auto& f) { ::chmod(f.c_str(), 0620); }, "tiene permisos"},
        {"folder writable by others", [](auto& c, auto&) { ::chmod(c.c_str(), 0777); },
         "puede ser modificada"},
        {"file of another user", [&](auto&, auto& f) { ASSERT_EQ(::chown(f.c_str(), otroUsuario, -1), 0); },
         "pertenece a otro usuario"},
        {"folder of another user", [&](auto& c, auto&) { ASSERT_EQ(::chown(c.c_str(), otroUsuario, -1), 0); },
         "pertenece a otro usuario"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        test::CarpetaTemporal raiz;
        const auto carpeta = raiz / "veltiemposync";
        const auto fichero = carpeta / "secretos.key";
        TProteccionSecretos p(fichero);
        const std::string guardado = p.Proteger("secreto");
        struct stat st {};
        ASSERT_EQ(::stat(carpeta.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u); // made private
        c.estropear(carpeta, fichero);
        for (auto usar : {std::function<void()>([&] { (void)p.Abrir(guardado); }),
                          std::function<void()>([&] { (void)p.Proteger("otro"); })}) {
            try {
                usar();
                ADD_FAILURE() << "used an untrusted key file";
            } catch (const ErrorFicheroClave& e) {
                EXPECT_NE(std::string(e.what()).find(c.enMensaje), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(carpeta.string()), std::string::npos) << e.what();
            }
        }
    }
}

// Where the key is looked for: never a shared folder when the user has no home.
TEST(FicheroClave, LocationFromTheEnvironmentTheSettingsOrTheUsersFolder) {
    test::CarpetaTemporal carpeta;
    struct Entorno {
        const char* nombre;
        const char* valor; // nullptr: unset
    };
    auto conEntorno = [](std::initializer_list<Entorno> entorno, const std::function<void()>& f) {
        std::vector<std::pair<std::string, std::optional<std::string>>> antes;
        for (const Entorno& e : entorno) {
            const char* v = std::getenv(e.nombre);
            antes.emplace_back(e.nombre, v ? std::optional<std::string>(v) : std::nullopt);
            e.valor ? ::setenv(e.nombre, e.valor, 1) : ::unsetenv(e.nombre);
        }
        f();
        for (const auto& [n, v] : antes)
            v ? ::setenv(n.c_str(), v->c_str(), 1) : ::unsetenv(n.c_str());
    };
    const auto ini = carpeta / "VelTiempoSync.ini";
    std::ofstream(ini) << "[Seguridad]\nFicheroClave=/var/lib/veltiemposync/secretos.key\n";
    const auto sinIni = carpeta / "no-existe.ini";
    conEntorno({{kVariableFicheroClave, "/srv/vts/clave"}, {"XDG_CONFIG_HOME", "/x"}},
               [&] { EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(ini), "/srv/vts/clave"); });
    conEntorno({{kVariableFicheroClave, nullptr}, {"XDG_CONFIG_HOME", "/x"}}, [&] {
        EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(ini), "/var/lib/veltiemposync/secretos.key");
        EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(sinIni), "/x/veltiemposync/secretos.key");
    });
    conEntorno({{kVariableFicheroClave, nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"HOME", "/home/u"}}, [&] {
        EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(sinIni), "/home/u/.config/veltiemposync/secretos.key");
    });
    conEntorno({{kVariableFicheroClave, nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"HOME", nullptr}}, [&] {
        EXPECT_EQ(TProteccionSecretos::RutaPorDefecto(sinIni), "");
        TProteccionSecretos sinLugar(TProteccionSecretos::RutaPorDefecto(sinIni));
        EXPECT_EQ(sinLugar.Abrir("en claro"), "en claro"); // nothing protected: no key needed
        try {
            (void)sinLugar.Proteger("x");
            ADD_FAILURE() << "protected without a key file";
        } catch (const ErrorFicheroClave& e) {
            EXPECT_NE(std::string(e.what()).find(kVariableFicheroClave), std::string::npos) << e.what();
        }
    });
}
