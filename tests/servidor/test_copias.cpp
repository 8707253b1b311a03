// A backup of each kind of store through the CLI: the store file opened
// by the embedded engine, and the store served by the private Firebird server (whose backups go to
// a folder of this machine that the settings must name). The backup restores into a new store
// file with every row.
#include "BaseDatosPrueba.h"
#include "Consulta.h"
#include "General.h"
#include "Proceso.h"
#include "PruebaCli.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace vts;
using test::ETipoAlmacen;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CopiasEn(const fs::path& carpeta) {
    std::vector<fs::path> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(carpeta, ec))
        if (e.path().extension() == ".fbk") r.push_back(e.path());
    return r;
}

class Copias : public ::testing::TestWithParam<ETipoAlmacen> {
  protected:
    void SetUp() override {
        const auto conexion = bd.Conexion();
        std::ofstream ini(carpeta / "VelTiempoSync.ini");
        ini << "[BaseDatos]\nRuta=" << conexion.rutaBaseDatos << "\nUsuario=" << conexion.usuario
            << "\nClave=" << conexion.clave << "\n";
        if (bd.Tipo() == ETipoAlmacen::Servidor)
            ini << "[Motor]\nDirectorioBloqueos=" << (carpeta / "bloqueos").string() << "\n";
    }
    test::TResultadoProceso Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--config", carpeta.Ruta().string()});
        return test::Ejecutar("veltiemposync-cli", args);
    }
    test::TBaseDatosPrueba bd{GetParam()};
    test::TCarpetaTemporal carpeta;
};

} // namespace

TEST_P(Copias, ABackupOfEachKindOfStoreRestoresWhole) {
    bd.dm().Conectar(bd.Conexion());
    const int32_t terminal = bd.CrearTerminal("T1", "S");
    for (int i = 0; i < 12; ++i)
        EjecutarSQL(bd.dm(), "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values "
                             "(gen_id(GEN_MARCAJES, 1), " +
                                 std::to_string(terminal) + ", 'P" + std::to_string(i) +
                                 "', '2026-12-01 08:00:00')");
    bd.dm().Desconectar();

    fs::path copias = bd.Carpeta() / "copias";
    std::optional<test::TVariableEntorno> usuario, clave;
    if (bd.Tipo() == ETipoAlmacen::Servidor) {
        // No folder of its own beside a store on a server: the setting says where.
        auto r = Cli({"backup"});
        EXPECT_EQ(r.codigo, 1);
        EXPECT_NE(r.errores.find("COPIAS_CARPETA"), std::string::npos) << r.errores;
        copias = carpeta / "copias";
        ASSERT_EQ(Cli({"settings", "set", "COPIAS_CARPETA", copias.string()}).codigo, 0);
        // The program's own user may not: the owner's name and password come from the environment.
        r = Cli({"backup"});
        EXPECT_EQ(r.codigo, 1);
        EXPECT_NE(r.errores.find("ISC_PASSWORD"), std::string::npos) << r.errores;
        EXPECT_TRUE(CopiasEn(copias).empty());
        usuario.emplace("ISC_USER", test::Servidor().admin.c_str());
        clave.emplace("ISC_PASSWORD", test::Servidor().claveAdmin.c_str());
    }
    const auto r = Cli({"backup"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("12 marcajes, 1 terminales"), std::string::npos) << r.salida;
    const auto hechas = CopiasEn(copias);
    ASSERT_EQ(hechas.size(), 1u);
    EXPECT_EQ(Cli({"settings", "get", "COPIAS_CONSERVAR"}).salida, "7\n");

    const fs::path nueva = carpeta / "restaurada.gdb";
    const auto restaurada =
        test::Ejecutar("veltiemposync-cli", {"--database", nueva.string(), "restore", hechas[0].string()});
    ASSERT_EQ(restaurada.codigo, 0) << restaurada.errores;
    TdmPrincipal dm;
    dm.Conectar({nueva.string(), "SYSDBA", ""});
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 12);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from TERMINALES where COD_TERMINAL_VELTIEMPO = 'T1'"), 1);
    dm.Desconectar();
    bd.dm().Conectar(bd.Conexion());
    EXPECT_EQ(LeerConfiguracion(bd.dm(), "FECHA_ULTIMA_COPIA", "").size(), 20u);
    bd.dm().Desconectar();
}

INSTANTIATE_TEST_SUITE_P(Almacenes, Copias, ::testing::Values(ETipoAlmacen::Embebido, ETipoAlmacen::Servidor),
                         [](const auto& info) { return test::NombreTipoAlmacen(info.param); });
