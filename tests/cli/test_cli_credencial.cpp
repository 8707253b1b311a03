// The company control code through the CLI: never in the process arguments, and a stored code that
// cannot be opened stops every command that would send it, naming the key file.

#include "PruebaCli.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using vts::test::Ejecutar;

namespace {

class CliCredencial : public vts::test::TPruebaCli {
  protected:
    void SetUp() override {
        ASSERT_EQ(Cli({"settings", "set", "URL_VELTIEMPO_BASE_WS", "https://127.0.0.3/veltiempo/ws/"}).codigo,
                  0);
        ASSERT_EQ(Cli({"settings", "set", "companyId", "12345"}).codigo, 0);
    }
    std::filesystem::path clave = carpeta / "secretos.key"; // beside the settings
};

TEST_F(CliCredencial, TheCodeIsReadFromStandardInputOnly) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"settings", "set", "companyCtrl", "Ab9x"},
          std::vector<std::string>{"check-company", "--company-ctrl", "Ab9x"}}) {
        const auto r = Cli(args);
        EXPECT_EQ(r.codigo, 2) << args[0];
        EXPECT_NE(r.errores.find("entrada estándar"), std::string::npos) << r.errores;
    }
    EXPECT_EQ(Cli({"settings", "get", "companyCtrl"}).salida, "\n"); // nothing stored

    ASSERT_EQ(Cli({"settings", "set", "companyCtrl", "-"}, "Ab9x\n").codigo, 0);
    EXPECT_EQ(Cli({"settings", "get", "companyCtrl"}).salida, "********\n");
    struct stat st {};
    ASSERT_EQ(::stat(clave.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A test with a code typed in reaches the request step (the service is unreachable here).
    const auto r = Cli({"check-company", "--company-ctrl", "-"}, "Otro\n");
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.salida.find("Error al obtener los datos de la empresa en VelTiempo"), std::string::npos)
        << r.salida;
    EXPECT_EQ(Cli({"settings", "set", "companyCtrl", "-"}, "").codigo, 1); // no line at all
}

// A stored code whose key is lost or untrusted: no request is attempted (the unreachable service
// would give its own message), and the message names the key file and what to do.
TEST_F(CliCredencial, AStoredCodeThatCannotBeOpenedStopsTheCommandsThatSendIt) {
    ASSERT_EQ(Cli({"settings", "set", "companyCtrl", "-"}, "Ab9x\n").codigo, 0);
    struct TCaso {
        const char* nombre;
        std::function<void()> estropear;
        const char* enMensaje;
    };
    const TCaso casos[] = {
        {"key file lost", [&] { std::filesystem::rename(clave, carpeta / "guardada.key"); },
         "Falta el fichero de claves"},
        {"key file readable by others",
         [&] {
             std::filesystem::rename(carpeta / "guardada.key", clave);
             ::chmod(clave.c_str(), 0644);
         },
         "tiene permisos"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.estropear();
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"check-company"}, std::vector<std::string>{"import", "--yes"}}) {
            const auto r = Cli(args);
            EXPECT_EQ(r.codigo, 1) << args[0];
            const std::string todo = r.salida + r.errores;
            EXPECT_NE(todo.find(clave.string()), std::string::npos) << todo;
            EXPECT_NE(todo.find(c.enMensaje), std::string::npos) << todo;
            EXPECT_EQ(todo.find("Error al"), std::string::npos) << todo; // no request made
        }
        EXPECT_EQ(Cli({"settings", "get", "companyCtrl"}).codigo, 1);
    }
    // Entering the code again recovers, with a new private key.
    std::filesystem::remove(clave);
    ASSERT_EQ(Cli({"settings", "set", "companyCtrl", "-"}, "Ab9x\n").codigo, 0);
    EXPECT_EQ(Cli({"settings", "get", "companyCtrl"}).salida, "********\n");
}

// The key's place can be named for the installation; nothing then lands beside the settings.
TEST_F(CliCredencial, TheKeysPlaceCanBeNamed) {
    const auto dada = carpeta / "estado" / "secretos.key";
    vts::test::TVariableEntorno fichero{"VELTIEMPOSYNC_FICHERO_CLAVE", dada.c_str()};
    const auto r = Cli({"settings", "set", "companyCtrl", "-"}, "Ab9x\n");
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_TRUE(std::filesystem::exists(dada));
    EXPECT_FALSE(std::filesystem::exists(clave));
}

} // namespace
