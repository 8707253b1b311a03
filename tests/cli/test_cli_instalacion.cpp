// Where an installation keeps its pieces, as the command line finds them: the settings file of
// --config DIR or VELTIEMPOSYNC_CONFIG, the store it names, the engine's lock directory beside the
// store, and the help of every command group.
#include "AjustesImplementador.h"
#include "MotorEmbebido.h"
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::TResultadoProceso;

namespace {

// Runs the built veltiemposync-cli as a child process against settings written into a temporary
// folder, and checks how the settings directory, chosen by --config, VELTIEMPOSYNC_CONFIG or an
// installed layout, leads to the store. SetUp makes the etc folder, and Ini then writes the
// BaseDatos/Ruta entry that each test points at a store. XDG_CONFIG_HOME is set to the temporary
// folder for the fixture's lifetime. The engine test below it calls EntornoMotor directly, without
// the CLI, to check where the lock directory goes.
class CliInstalacion : public ::testing::Test {
  protected:
    // The std::ofstream in Ini does not create folders, so without this the settings file would
    // silently not be written.
    void SetUp() override { std::filesystem::create_directories(conf); }
    void Ini(const std::string& ruta) {
        // Each call overwrites the whole file; a relative Ruta such as datos/VS.gdb is expected to
        // resolve against conf, as the first case below checks.
        std::ofstream(conf / "VelTiempoSync.ini") << "[BaseDatos]\nRuta=" << ruta << "\n";
    }
    vts::test::TCarpetaTemporal carpeta;
    // Members initialise in declaration order, so carpeta already exists when conf is derived from
    // it.
    std::filesystem::path conf = carpeta / "etc";
    vts::test::TVariableEntorno configuracion{"XDG_CONFIG_HOME", carpeta.Ruta().c_str()};
};

} // namespace

TEST_F(CliInstalacion, TheSettingsDirectoryNamesTheStore) {
    struct TCaso {
        const char* como;
        const char* codigo;       // companyId stored and read back
        std::string ruta;         // BaseDatos/Ruta
        std::filesystem::path bd; // where that is
    };
    // The first case is resolved against the settings folder, so datos/VS.gdb is expected at
    // conf/datos/VS.gdb. The second case gives an absolute path under estado.
    const TCaso casos[] = {
        {"--config, relative path", "4711", "datos/VS.gdb", conf / "datos" / "VS.gdb"},
        {"VELTIEMPOSYNC_CONFIG, absolute path", "4712", (carpeta / "estado" / "VS.gdb").string(),
         carpeta / "estado" / "VS.gdb"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.como);
        std::filesystem::create_directories(c.bd.parent_path());
        Ini(c.ruta);
        // The store is created by its explicit path before any settings lookup, so the later
        // commands reach it only through the ini.
        const TResultadoProceso creada = Ejecutar("veltiemposync-cli", {"init-db", c.bd.string()});
        ASSERT_EQ(creada.codigo, 0) << creada.errores;
        // The case name's prefix picks the mechanism: --config as a global option, or the
        // environment variable otherwise.
        const bool opcion = std::string(c.como).rfind("--config", 0) == 0;
        const std::vector<std::string> global =
            opcion ? std::vector<std::string>{"--config", conf.string()} : std::vector<std::string>{};
        // In the --config case nullptr is passed, as sinConfig does below, so only the option
        // names the folder.
        const vts::test::TVariableEntorno entorno("VELTIEMPOSYNC_CONFIG", opcion ? nullptr : conf.c_str());
        auto con = [&](std::vector<std::string> args) {
            // Global options go before the command, as the CLI's usage line orders them.
            args.insert(args.begin(), global.begin(), global.end());
            return Ejecutar("veltiemposync-cli", args);
        };
        ASSERT_EQ(con({"settings", "set", "companyId", c.codigo}).codigo, 0);
        TResultadoProceso r = con({"settings", "get", "companyId"});
        EXPECT_EQ(r.salida, std::string(c.codigo) + "\n") << r.errores;
        // The engine's lock directory is the store's, whichever program opens it.
        EXPECT_TRUE(std::filesystem::is_directory(c.bd.parent_path() / "firebird-lock"));
        // --database still wins over the settings.
        r = con({"--database", (carpeta / "otra.gdb").string(), "terminals"});
        // otra.gdb was never created, so exit 1 with its name in the error shows --database
        // overrode the ini's store.
        EXPECT_EQ(r.codigo, 1);
        EXPECT_NE(r.errores.find("otra.gdb"), std::string::npos) << r.errores;
    }
}

TEST_F(CliInstalacion, AMissingStoreNamedByTheSettingsIsNotLookedForElsewhere) {
    // Nothing is created under conf/no-existe, so the error must name VS.gdb rather than succeed
    // with some other store.
    Ini("no-existe/VS.gdb");
    TResultadoProceso r = Ejecutar("veltiemposync-cli", {"--config", conf.string(), "terminals"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("VS.gdb"), std::string::npos) << r.errores;
}

TEST_F(CliInstalacion, EveryCommandGroupHasItsHelp) {
    struct TCaso {
        std::vector<std::string> args;
        int codigo;
        std::vector<std::string> textos;
    };
    const TCaso casos[] = {
        {{"--help"}, 0, {"--config DIR", "VELTIEMPOSYNC_CONFIG", "terminal set", "daemon"}},
        {{"terminal", "--help"}, 0, {"terminal set ID", "terminal show ID", "terminal test ID"}},
        {{"settings", "--help"}, 0, {"settings get CLAVE", "settings set CLAVE VALOR"}},
        {{"terminals", "--help"}, 0, {"terminals [--json]"}},
        {{"nothing", "--help"}, 2, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.args[0]);
        TResultadoProceso r = Ejecutar("veltiemposync-cli", c.args);
        EXPECT_EQ(r.codigo, c.codigo) << r.errores;
        for (const auto& t : c.textos)
            EXPECT_NE(r.salida.find(t), std::string::npos) << t << "\n" << r.salida;
    }
}

TEST(MotorEmbebido, TheLockDirectoryFollowsTheStoreUnlessTheSettingsNameOne) {
    struct TCaso {
        const char* almacen;
        const char* directorioBloqueos; // setting
        const char* esperado;           // empty: none (the store is served remotely)
    };
    // Only a host prefix such as servidor: or localhost: before the path means a remote store with
    // no lock folder; a colon inside a folder name, as in /datos/a:b, still gives a local store
    // and /datos/a:b/firebird-lock.
    const TCaso casos[] = {
        {"/var/lib/vts/VelTiempoSync.gdb", "", "/var/lib/vts/firebird-lock"},
        {"/datos/a:b/VelTiempoSync.gdb", "", "/datos/a:b/firebird-lock"},
        {"/var/lib/vts/VelTiempoSync.gdb", "/run/vts-lock", "/run/vts-lock"},
        {"servidor:/var/lib/vts/VelTiempoSync.gdb", "", ""},
        {"localhost:/var/lib/vts/VelTiempoSync.gdb", "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.almacen);
        vts::TAjustesImplementador a;
        a.directorioBloqueos = c.directorioBloqueos;
        EXPECT_EQ(vts::EntornoMotor(a, c.almacen).bloqueos, std::filesystem::path(c.esperado));
    }
    // The build's own engine root (Classic mode) is found from the programs' folder.
    const auto raiz = vts::EntornoMotor(vts::TAjustesImplementador{}, "/x/VelTiempoSync.gdb").raiz;
    ASSERT_FALSE(raiz.empty());
    std::ifstream conf(raiz / "firebird.conf");
    std::string texto((std::istreambuf_iterator<char>(conf)), std::istreambuf_iterator<char>());
    EXPECT_NE(texto.find("ServerMode = Classic"), std::string::npos);
}

// An installed program (PREFIX/bin) finds the installation's settings (PREFIX/etc/veltiemposync, as
// /usr/bin finds /etc/veltiemposync) with neither --config nor VELTIEMPOSYNC_CONFIG. Real owners:
// a member of the installation's group opens the store and its protected code through the group's
// key; a user outside the group is told which group to join.
TEST_F(CliInstalacion, AnInstalledProgramFindsTheInstallationAndItsGroupShares) {
    // The chown calls and the identity switch through setpriv need root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the installation's users";
    namespace fs = std::filesystem;
    // Numeric ids are used directly by chown and setpriv, so no named user or group has to exist.
    const gid_t grupo = 47331;
    const uid_t miembro = 47332, extrano = 47333;
    const vts::test::TVariableEntorno sinConfig("VELTIEMPOSYNC_CONFIG", nullptr);
    const vts::test::TVariableEntorno sinClave("VELTIEMPOSYNC_FICHERO_CLAVE", nullptr);
    ::chmod(carpeta.Ruta().c_str(), 0755);
    const fs::path bin = carpeta / "usr" / "bin", etc = carpeta / "usr" / "etc" / "veltiemposync",
                   estado = carpeta / "var" / "veltiemposync";
    fs::create_directories(bin);
    fs::create_directories(carpeta / "usr" / "lib" / "veltiemposync");
    // The test binary's folder holds the built CLI and its SQL script, and the engine sits under
    // ../lib beside it; all are copied into the PREFIX layout.
    const fs::path construccion = fs::canonical("/proc/self/exe").parent_path();
    fs::copy_file(construccion / "veltiemposync-cli", bin / "veltiemposync-cli");
    fs::create_directories(carpeta / "usr" / "share" / "veltiemposync");
    fs::copy_file(construccion / "VelTiempoSync.sql",
                  carpeta / "usr" / "share" / "veltiemposync" / "VelTiempoSync.sql");
    fs::copy(construccion / ".." / "lib" / "veltiemposync" / "firebird",
             carpeta / "usr" / "lib" / "veltiemposync" / "firebird", fs::copy_options::copy_symlinks);
    fs::create_directories(etc);
    fs::create_directories(estado);
    const fs::path almacen = estado / "VelTiempoSync.gdb";
    std::ofstream(etc / "VelTiempoSync.ini") << "[BaseDatos]\nRuta=" << almacen.string() << "\n";
    // The settings folder is 0750 and the ini 0640, both owned by the group, so a member can read
    // them and a stranger cannot.
    ASSERT_EQ(::chown(etc.c_str(), 0, grupo), 0);
    ::chmod(etc.c_str(), 0750);
    ASSERT_EQ(::chown((etc / "VelTiempoSync.ini").c_str(), 0, grupo), 0);
    ::chmod((etc / "VelTiempoSync.ini").c_str(), 0640);
    // The setgid bit (02000) on the state folder makes files created in it take the group.
    ASSERT_EQ(::chown(estado.c_str(), 0, grupo), 0);
    ::chmod(estado.c_str(), 02770);

    const std::string cli = (bin / "veltiemposync-cli").string();
    // With no uid the command runs as root; otherwise setpriv sets the real and effective user and
    // group ids to that number, gives the member the installation group as a supplementary group
    // and drops every supplementary group for the stranger.
    auto como = [&](std::optional<uid_t> uid, std::vector<std::string> args,
                    const std::string& entrada = {}) {
        if (!uid) return Ejecutar(cli, args, entrada);
        std::vector<std::string> todo{
            "--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid),
            *uid == miembro ? "--groups=" + std::to_string(grupo) : "--clear-groups", cli};
        todo.insert(todo.end(), args.begin(), args.end());
        return Ejecutar("/usr/bin/setpriv", todo, entrada);
    };
    // The administrator, with nothing but the installed program.
    TResultadoProceso r = como(std::nullopt, {"init-db"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    ASSERT_TRUE(fs::exists(almacen));
    ASSERT_EQ(como(std::nullopt, {"settings", "set", "companyId", "4242"}).codigo, 0);
    r = como(std::nullopt, {"settings", "set", "companyCtrl", "-"}, "ctrl-oficina\n");
    ASSERT_EQ(r.codigo, 0) << r.errores;
    struct stat st {};
    // With no VELTIEMPOSYNC_FICHERO_CLAVE the key lands beside the ini, group-readable (0640) and
    // owned by the group, so members can open the stored code.
    ASSERT_EQ(::stat((etc / "secretos.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_gid, grupo);
    // The store is the group's, as the service's is.
    for (const auto& f : fs::recursive_directory_iterator(estado)) {
        ASSERT_EQ(::chown(f.path().c_str(), 0, grupo), 0);
        ::chmod(f.path().c_str(), f.is_directory() ? 02770 : 0660);
    }

    r = como(miembro, {"settings", "get", "companyId"});
    EXPECT_EQ(r.salida, "4242\n") << r.errores;
    r = como(miembro, {"settings", "get", "companyCtrl"});
    // The stored code is only shown masked; exit 0 shows the member could open it with the key.
    EXPECT_EQ(r.codigo, 0) << r.errores; // the group's key opens it
    EXPECT_EQ(r.salida, "********\n") << r.errores;

    // The stranger cannot read the 0640 ini, and the error must name both the group to join and
    // the ini's path.
    r = como(extrano, {"settings", "get", "companyId"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("debe ser miembro del grupo"), std::string::npos) << r.errores;
    EXPECT_NE(r.errores.find((etc / "VelTiempoSync.ini").string()), std::string::npos) << r.errores;
    // Nothing was made beside the program.
    for (const auto& f : fs::directory_iterator(bin))
        EXPECT_EQ(f.path().filename(), "veltiemposync-cli");
}
