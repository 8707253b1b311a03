// Backups of a store file and their restore, through the CLI: what survives the round trip, how
// many backups are kept, and what a failed backup or a refused restore leaves behind.
#include "AjustesImplementador.h"
#include "MotorEmbebido.h"
#include "ProteccionSecretos.h"
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using vts::test::Ejecutar;

namespace {

std::set<std::string> Nombres(const fs::path& carpeta) {
    std::set<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(carpeta, ec))
        r.insert(e.path().filename().string());
    return r;
}

std::set<std::string> Copias(const fs::path& carpeta) {
    std::set<std::string> r;
    for (const auto& n : Nombres(carpeta))
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".fbk") == 0 && n.front() != '.') r.insert(n);
    return r;
}

class CliCopias : public vts::test::TPruebaCli {
  protected:
    fs::path CarpetaCopias() const { return carpeta / "copias"; }
    // The one backup a `backup` run left in the default folder.
    fs::path UnicaCopia() const {
        const auto copias = Copias(CarpetaCopias());
        EXPECT_EQ(copias.size(), 1u);
        return copias.empty() ? fs::path() : CarpetaCopias() / *copias.begin();
    }
};

} // namespace

// Punches, terminals and settings (the protected control code too, with the installation's key)
// come back from a backup taken while another attachment holds an unfinished write, which the
// backup leaves out; the last good backup's time is recorded in the live store.
TEST_F(CliCopias, PunchesTerminalsAndSettingsSurviveBackupAndRestore) {
    // This process opens the store beside the CLI's: the same engine root and lock directory.
    const char* construccion = std::getenv("VTS_BUILD_DIR");
    ASSERT_NE(construccion, nullptr);
    vts::test::TVariableEntorno motor(
        "FIREBIRD", (fs::path(construccion) / "lib" / "veltiemposync" / "firebird").c_str());
    vts::PrepararMotor(vts::TAjustesImplementador{}, bd);
    Sql("insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
        "ID_TERMINAL, "
        "TIPO_CONEXION, DIRECCION_CONEXION) values (gen_id(GEN_TERMINALES, 1), 'T1', 'Entrada', 'S', "
        "'ANVIZ', "
        "'1', 'IP', '10.0.0.5')");
    for (int i = 0; i < 25; ++i)
        Sql("insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO) values "
            "(gen_id(GEN_MARCAJES, 1), 1, '" +
            std::to_string(100 + i) + "', '2026-12-01 08:00:" + std::to_string(10 + i) + "', " +
            (i % 2 ? "'2026-12-01 09:00:00'" : "null") + ")");
    ASSERT_EQ(Cli({"settings", "set", "companyId", "EMP1"}).codigo, 0);
    ASSERT_EQ(Cli({"settings", "set", "companyCtrl", "-"}, "ctrl-secreto\n").codigo, 0);

    vts::test::TResultadoProceso r;
    {
        // An uncommitted punch of another program: not in the backup's snapshot.
        vts::TdmPrincipal otro;
        otro.Conectar({bd, "SYSDBA", ""});
        vts::TTransaccion sinTerminar(otro);
        vts::EjecutarSQL(otro, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values "
                               "(gen_id(GEN_MARCAJES, 1), 1, '999', '2026-12-02 08:00:00')");
        r = Cli({"backup"});
    }
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("25 marcajes, 1 terminales"), std::string::npos) << r.salida;
    const fs::path copia = UnicaCopia();
    EXPECT_EQ(copia.filename().string().rfind("VelTiempoSync-2", 0), 0u) << copia;
    EXPECT_EQ(fs::status(copia).permissions() & fs::perms::others_all, fs::perms::none);
    const std::string fecha = Valor("select VALOR from CONFIGURACION where CODIGO = 'FECHA_ULTIMA_COPIA'");
    EXPECT_EQ(fecha.size(), 20u) << fecha;
    EXPECT_EQ(fecha.back(), 'Z');

    const std::string nueva = (carpeta / "restaurada.gdb").string();
    r = Ejecutar("veltiemposync-cli", {"--database", nueva, "restore", copia.string()});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("Ruta=" + nueva), std::string::npos) << r.salida;
    auto en = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--database", nueva});
        return Ejecutar("veltiemposync-cli", args);
    };
    EXPECT_EQ(en({"settings", "get", "companyId"}).salida, "EMP1\n");
    const auto punches = en({"punches", "1", "--estado", "todos", "--json"});
    EXPECT_EQ(punches.codigo, 0) << punches.errores;
    EXPECT_NE(punches.salida.find("\"124\""), std::string::npos);
    EXPECT_EQ(punches.salida.find("\"999\""), std::string::npos);
    const auto terminal = en({"terminal", "show", "1"});
    EXPECT_NE(terminal.salida.find("10.0.0.5"), std::string::npos) << terminal.salida;
    // The protected code opens with the installation's key.
    vts::TdmPrincipal dm;
    dm.Conectar({nueva, "SYSDBA", ""});
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES"), 25);
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 13);
    EXPECT_GE(dm.ContarRegistros("select gen_id(GEN_MARCAJES, 0) from rdb$database"), 26);
    dm.FijarProtector(vts::TProteccionSecretos(carpeta / "secretos.key"));
    EXPECT_EQ(vts::LeerConfiguracion(dm, vts::kCompanyCtrl, ""), "ctrl-secreto");
    dm.Desconectar();
}

// Only the newest N backups of the store's name stay; other files in the folder are not touched.
TEST_F(CliCopias, OnlyTheNewestBackupsAreKept) {
    fs::create_directories(CarpetaCopias());
    for (const char* n : {"VelTiempoSync-20200101T000000Z.fbk", "VelTiempoSync-20210101T000000Z.fbk",
                          "VelTiempoSync-20220101T000000Z.fbk", "notas.txt", "otra-20190101T000000Z.fbk"})
        std::ofstream(CarpetaCopias() / n) << "x";
    ASSERT_EQ(Cli({"settings", "set", "COPIAS_CONSERVAR", "2"}).codigo, 0);
    const auto r = Cli({"backup"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    const auto quedan = Nombres(CarpetaCopias());
    EXPECT_TRUE(quedan.count("VelTiempoSync-20220101T000000Z.fbk"));
    EXPECT_FALSE(quedan.count("VelTiempoSync-20210101T000000Z.fbk"));
    EXPECT_FALSE(quedan.count("VelTiempoSync-20200101T000000Z.fbk"));
    EXPECT_TRUE(quedan.count("notas.txt"));
    EXPECT_TRUE(quedan.count("otra-20190101T000000Z.fbk"));
    EXPECT_EQ(Copias(CarpetaCopias()).size(), 3u); // the new one, the newest old one, the other store's
    EXPECT_NE(r.salida.find("VelTiempoSync-20200101T000000Z.fbk"), std::string::npos) << r.salida;
}

// A backup that does not restore whole is not kept: the earlier backups, the folder and the
// recorded time stay as they were, and the command fails saying why.
TEST_F(CliCopias, ABackupThatFailsItsCheckLeavesEverythingAsItWas) {
    // The engine's root with a gbak that cuts every backup it writes in half.
    const char* construccion = std::getenv("VTS_BUILD_DIR");
    ASSERT_NE(construccion, nullptr);
    const fs::path raiz = fs::path(construccion) / "lib" / "veltiemposync" / "firebird";
    const fs::path falsa = carpeta / "motor";
    fs::create_directories(falsa / "bin");
    for (const auto& e : fs::directory_iterator(raiz))
        fs::create_directory_symlink(e.path(), falsa / e.path().filename());
    {
        std::ofstream gbak(falsa / "bin" / "gbak");
        gbak << "#!/bin/sh\n/usr/bin/gbak \"$@\" || exit $?\n"
                "if [ \"$1\" = -b ]; then for f; do :; done; t=$(stat -c %s \"$f\"); truncate -s $((t / 2)) "
                "\"$f\"; fi\n";
    }
    fs::permissions(falsa / "bin" / "gbak", fs::perms::owner_all);
    fs::create_directories(CarpetaCopias());
    std::ofstream(CarpetaCopias() / "VelTiempoSync-20200101T000000Z.fbk") << "anterior";
    ASSERT_EQ(Cli({"settings", "set", "COPIAS_CONSERVAR", "1"}).codigo, 0);

    vts::test::TResultadoProceso r;
    {
        vts::test::TVariableEntorno motor("FIREBIRD", falsa.c_str());
        r = Cli({"backup"});
    }
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("no se puede restaurar; no se guarda"), std::string::npos) << r.errores;
    EXPECT_EQ(Nombres(CarpetaCopias()),
              (std::set<std::string>{".copias.bloqueo", "VelTiempoSync-20200101T000000Z.fbk"}));
    EXPECT_EQ(Valor("select count(*) from CONFIGURACION where CODIGO = 'FECHA_ULTIMA_COPIA'"), "0");

    // A backup into a file that exists is refused, and the file kept.
    r = Cli({"backup", (CarpetaCopias() / "VelTiempoSync-20200101T000000Z.fbk").string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("ya existe"), std::string::npos) << r.errores;
    std::ifstream f(CarpetaCopias() / "VelTiempoSync-20200101T000000Z.fbk");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "anterior");
}

// A restore never writes over a file (the live store least of all) and refuses a damaged backup
// without leaving anything behind.
TEST_F(CliCopias, RestoreRefusesAnExistingTargetAndADamagedBackup) {
    ASSERT_EQ(Cli({"backup"}).codigo, 0);
    const fs::path buena = UnicaCopia();
    const auto tamano = fs::file_size(buena);
    const fs::path cortada = carpeta / "cortada.fbk", basura = carpeta / "basura.fbk";
    fs::copy_file(buena, cortada);
    fs::resize_file(cortada, tamano / 2);
    std::ofstream(basura) << std::string(4096, 'x');
    const auto antes = fs::last_write_time(bd);
    struct TCaso {
        std::string copia, destino, enErrores;
    };
    const TCaso casos[] = {
        {buena.string(), bd, "ya existe"},
        {cortada.string(), (carpeta / "nueva1.gdb").string(), "no se puede restaurar"},
        {basura.string(), (carpeta / "nueva2.gdb").string(), "no se puede restaurar"},
        {(carpeta / "no-hay.fbk").string(), (carpeta / "nueva3.gdb").string(), "no existe"},
    };
    const auto inicial = Nombres(carpeta.Ruta());
    for (const auto& c : casos) {
        const auto r = Ejecutar("veltiemposync-cli", {"--database", c.destino, "restore", c.copia});
        EXPECT_EQ(r.codigo, 1) << c.copia;
        EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r.errores;
        EXPECT_EQ(Nombres(carpeta.Ruta()), inicial) << c.copia;
    }
    EXPECT_EQ(fs::last_write_time(bd), antes);
}

// The backup settings are checked as they are stored.
TEST_F(CliCopias, BackupSettingsAreChecked) {
    struct TCaso {
        std::string clave, valor;
        int codigo;
    };
    const TCaso casos[] = {
        {"COPIAS_CONSERVAR", "0", 2},
        {"COPIAS_CONSERVAR", "1001", 2},
        {"COPIAS_CONSERVAR", "-3", 2},
        {"COPIAS_CONSERVAR", "siete", 2},
        {"COPIAS_CARPETA", "copias", 2},
        {"COPIAS_CONSERVAR", "30", 0},
        {"COPIAS_CARPETA", "/var/backups/veltiemposync", 0},
        {"COPIAS_CARPETA", "", 0},
    };
    for (const auto& c : casos) {
        const auto r = Cli({"settings", "set", c.clave, c.valor});
        EXPECT_EQ(r.codigo, c.codigo) << c.clave << "=" << c.valor << " " << r.errores;
        if (c.codigo == 2) {
            EXPECT_NE(r.errores.find(c.clave + " admite"), std::string::npos) << r.errores;
        }
    }
    EXPECT_EQ(Cli({"settings", "get", "COPIAS_CONSERVAR"}).salida, "30\n");
}
