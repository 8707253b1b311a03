// The settings store, with the company control code protected at rest.
#include "BaseDatosPrueba.h"
#include "ErrorBD.h"
#include "General.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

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

    GuardarConfiguracion(dm, "companyCtrl", "nuevo");
    std::filesystem::remove(bd.FicheroClave()); // key lost: the operator is asked for the codes again
    EXPECT_EQ(LeerConfiguracion(dm, "companyCtrl", "x"), "");
    // Another key cannot open it either, and saving again works with the new key.
    GuardarConfiguracion(dm, "companyId", "sin proteger");
    TProteccionSecretos otro(bd.Carpeta() / "otro.key");
    EXPECT_EQ(otro.Abrir(dm.Protector().Proteger("a")), "");
    EXPECT_EQ(dm.Protector().Abrir("vts1:not-base64!"), "");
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
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("key file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dm.ContarRegistros("select count(*) from CONFIGURACION where CODIGO = 'companyCtrl'"), 1);
}
