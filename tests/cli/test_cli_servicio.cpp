// The service commands of the CLI as a script sees them, where no service is needed: usage errors,
// the questions and checks that come before any request, and the messages when the service cannot
// be reached. The service address points at a loopback address where nothing listens on 443.

#include "PruebaCli.h"
#include <gtest/gtest.h>

using vts::test::Ejecutar;

class CliServicio : public vts::test::TPruebaCli {
  protected:
    void SetUp() override {
        ASSERT_EQ(
            ConBD({"settings", "set", "URL_VELTIEMPO_BASE_WS", "https://127.0.0.3/veltiempo/ws/"}).codigo, 0);
    }
    vts::test::TResultadoProceso ConBD(std::vector<std::string> args, const std::string& entrada = {}) {
        return Cli(std::move(args), entrada);
    }
    void Codigos() {
        ASSERT_EQ(ConBD({"settings", "set", "companyId", "12345"}).codigo, 0);
        ASSERT_EQ(ConBD({"settings", "set", "companyCtrl", "-"}, "Ab9x\n").codigo, 0);
    }
};

TEST_F(CliServicio, ErroresDeUso) {
    struct TCaso {
        std::vector<std::string> args;
        std::string enErrores;
    };
    const TCaso casos[] = {
        {{"import", "--force"}, "opción desconocida --force"},
        {{"import", "now"}, "argumento inesperado now"},
        {{"check-company", "--company-id"}, "la opción --company-id necesita un valor"},
        {{"check-company", "--url", "https://127.0.0.1:1/"}, "opción desconocida --url"},
        {{"version-check", "again"}, "argumento inesperado again"},
    };
    for (const auto& c : casos) {
        auto r = ConBD(c.args);
        EXPECT_EQ(r.codigo, 2) << c.args[0];
        EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r.errores;
    }
}

TEST_F(CliServicio, ImportPreguntaYSinSiNoHaceNada) {
    Codigos();
    auto r = ConBD({"import"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.salida.find("¿Quieres importar los terminales configurados en la web de VelTiempo?"),
              std::string::npos)
        << r.salida;
    EXPECT_EQ(r.salida.find("Error al procesar"), std::string::npos) << r.salida; // no request made
    EXPECT_NE(r.errores.find("Importación cancelada"), std::string::npos) << r.errores;
}

TEST_F(CliServicio, ServicioInalcanzable) {
    Codigos();
    auto importar = ConBD({"import", "--yes"});
    EXPECT_EQ(importar.codigo, 1);
    EXPECT_NE(importar.salida.find("Error al procesar los terminales de VelTiempo"), std::string::npos)
        << importar.salida;
    EXPECT_EQ(ConBD({"terminals", "--json"}).salida, "[]\n");

    auto empresa = ConBD({"check-company"});
    EXPECT_EQ(empresa.codigo, 1);
    // The fixed text, then what went wrong in the operator's words.
    EXPECT_EQ(empresa.salida.rfind("Error al obtener los datos de la empresa en VelTiempo.\n", 0), 0u)
        << empresa.salida;

    auto version = ConBD({"version-check"});
    EXPECT_EQ(version.codigo, 1);
    EXPECT_NE(version.errores.find("No se ha podido obtener la versión actual"), std::string::npos)
        << version.errores;
    EXPECT_EQ(ConBD({"settings", "get", "FECHA_ULTIMA_COMPROBACION_VERSION"}).salida, "\n");
}

TEST_F(CliServicio, ComprobacionesAntesDeLlamarAlServicio) {
    // No stored codes: the company test stops at its first check, the options fill the gaps.
    auto sinCodigos = ConBD({"check-company"});
    EXPECT_EQ(sinCodigos.codigo, 1);
    EXPECT_EQ(sinCodigos.salida, "Debe indicar el código de empresa\n");
    auto sinControl = ConBD({"check-company", "--company-id", "12345"});
    EXPECT_EQ(sinControl.salida, "Debe indicar el código de control de la empresa\n");

    // Already checked on a later "day": no request, and the stored date stays.
    ASSERT_EQ(ConBD({"settings", "set", "FECHA_ULTIMA_COMPROBACION_VERSION", "99991231"}).codigo, 0);
    auto version = ConBD({"version-check"});
    EXPECT_EQ(version.codigo, 0) << version.errores;
    EXPECT_NE(version.salida.find("ya se comprobó el 99991231"), std::string::npos) << version.salida;
}
