// One store opened by programs started in different ways: they all use the store's engine lock
// directory or refuse to open it, two runs never overlap, the run lock is never skipped, the
// administrator's SQL shell joins the live store, and a store that cannot be opened says why.
#include "Instalacion.h"
#include "MotorEmbebido.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vts::test;
namespace fs = std::filesystem;

namespace {

vts::anviz::TOpcionesEmulador Generados(int n, int msRetardo = 0) {
    vts::anviz::TOpcionesEmulador o;
    o.generar = n;
    o.fallos.msRetardo = msRetardo;
    return o;
}

// The engine's validation of the whole store, with the store's own lock directory; its report
// (empty when nothing is wrong) and exit status.
TResultadoProceso Validar(const std::string& bd) {
    const std::string lock = vts::BloqueosRegistrados(bd).value_or(fs::path()).string();
    return Ejecutar("/bin/sh",
                    {"-c", "FIREBIRD_LOCK=\"$1\" exec gfix -v -full -user SYSDBA \"$2\"", "sh", lock, bd});
}

std::string Leer(const fs::path& f) {
    std::ifstream in(f);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A throw-away system user for commands that must not run as root (only when the test is root).
class TUsuarioDesechable {
  public:
    TUsuarioDesechable() {
        if (geteuid() != 0) return;
        nombre_ = "vtsprueba" + std::to_string(getpid());
        if (std::system(("useradd --system --no-create-home --shell /usr/sbin/nologin " + nombre_ +
                         " >/dev/null 2>&1")
                            .c_str()) != 0)
            return;
        if (const passwd* p = getpwnam(nombre_.c_str())) {
            uid_ = p->pw_uid;
            gid_ = p->pw_gid;
        }
    }
    ~TUsuarioDesechable() {
        if (uid_ != 0 && std::system(("userdel " + nombre_ + " >/dev/null 2>&1").c_str()) != 0) {
        }
    }
    bool Disponible() const { return uid_ != 0; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }
    // The arguments that run `programa` as this user (same environment, no supplementary groups).
    std::vector<std::string> Como(const std::string& programa, std::vector<std::string> args) const {
        std::vector<std::string> r{
            "--reuid", std::to_string(uid_), "--regid", std::to_string(gid_), "--clear-groups", "--",
            programa};
        r.insert(r.end(), args.begin(), args.end());
        return r;
    }

  private:
    std::string nombre_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Every program of a test, this one included, runs the build's engine root (Classic mode) and
// opens the store with the lock directory that the installation's first command records: the
// one of FIREBIRD_LOCK when it starts.
struct TEntorno {
    TCarpetaTemporal bloqueos;
    TVariableEntorno motor{"FIREBIRD", vts::RaizMotorInstalacion().c_str()};
    TVariableEntorno bloqueo{"FIREBIRD_LOCK", bloqueos.Ruta().c_str()};
};

void Cambiar(const fs::path& p, uid_t uid, gid_t gid) {
    ASSERT_EQ(::chown(p.c_str(), uid, gid), 0) << p;
}

} // namespace

// The installation's CLI records the lock directory beside the store at its first opening. A
// second settings file that names another directory is refused, one that names none follows the
// record, and so does the build's CLI given only --database; all of them write at once while a
// run downloads, and the engine's validation then finds the store whole.
TEST(AlmacenCompartido, EveryProgramUsesTheStoresLockDirectoryOrRefusesToOpenIt) {
    constexpr int kMarcajes = 300;
    TEntorno entorno;
    TInstalacion ins(Generados(kMarcajes, 2));
    const fs::path registrado = entorno.bloqueos.Ruta();
    ASSERT_EQ(vts::BloqueosRegistrados(ins.bd), registrado);
    EXPECT_EQ(Leer(vts::FicheroRegistroBloqueos(ins.bd)), registrado.string() + "\n");
    unsetenv("FIREBIRD_LOCK"); // from here on the record alone tells the programs

    const fs::path otraConf = ins.carpeta / "otra", acordeConf = ins.carpeta / "acorde";
    fs::create_directories(otraConf);
    fs::create_directories(acordeConf);
    std::ofstream(otraConf / "VelTiempoSync.ini")
        << "[BaseDatos]\nRuta=" << ins.bd
        << "\n[Motor]\nDirectorioBloqueos=" << (ins.carpeta / "otro-lock").string() << "\n";
    std::ofstream(acordeConf / "VelTiempoSync.ini") << "[BaseDatos]\nRuta=" << ins.bd << "\n";

    // Refused before the store is touched, saying which directory is the store's and how to fix it.
    for (const std::string& orden : {std::string("terminals"), std::string("sync")}) {
        const TResultadoProceso r = Ejecutar(ins.RutaCli(), {"--config", otraConf.string(), orden});
        EXPECT_EQ(r.codigo, 1) << orden;
        for (const std::string& texto : {ins.bd, registrado.string(), std::string("Motor/DirectorioBloqueos"),
                                         vts::FicheroRegistroBloqueos(ins.bd).string()})
            EXPECT_NE(r.errores.find(texto), std::string::npos) << texto << "\n" << r.errores;
    }
    EXPECT_FALSE(fs::exists(ins.carpeta / "otro-lock"));
    TResultadoProceso r = [&] {
        const TVariableEntorno otro("FIREBIRD_LOCK", (ins.carpeta / "otro-lock").c_str());
        return Ejecutar("veltiemposync-cli", {"--database", ins.bd, "terminals"});
    }();
    EXPECT_EQ(r.codigo, 1);
    EXPECT_FALSE(fs::exists(ins.carpeta / "firebird-lock")); // the default beside the store: unused
    EXPECT_NE(r.errores.find("FIREBIRD_LOCK"), std::string::npos) << r.errores;

    // Writers of every kind while a run stores the terminal's punches.
    const pid_t run = ins.Lanzar({"sync"});
    for (int i = 0; i < 12; ++i) {
        r = Ejecutar(ins.RutaCli(),
                     {"--config", acordeConf.string(), "settings", "set", "FECHA_ULTIMA_COMPROBACION_VERSION",
                      "2026-01-" + std::to_string(10 + i)});
        EXPECT_EQ(r.codigo, 0) << r.errores;
        r = Ejecutar("veltiemposync-cli", {"--database", ins.bd, "terminal", "set", "1", "--direccion",
                                           "127.0.0.1:" + std::to_string(ins.emulador->Puerto())});
        EXPECT_EQ(r.codigo, 0) << r.errores;
        r = Ejecutar(ins.RutaCli(), {"--config", otraConf.string(), "settings", "set", "companyId", "OTRA"});
        EXPECT_EQ(r.codigo, 1);
    }
    EXPECT_EQ(Esperar(run), 0) << Leer(ins.carpeta / "lanzado.err");
    EXPECT_EQ(ins.Almacen().size(), static_cast<std::size_t>(kMarcajes));
    EXPECT_EQ(Ejecutar(ins.RutaCli(), {"settings", "get", "companyId"}).salida, "EMP1\n");
    EXPECT_FALSE(fs::exists(ins.carpeta / "otro-lock"));
    EXPECT_FALSE(fs::exists(ins.carpeta / "firebird-lock"));

    r = Validar(ins.bd);
    EXPECT_EQ(r.codigo, 0) << r.salida << r.errores;
    EXPECT_EQ(r.salida + r.errores, "");
}

// Two runs started at once on one store: the second waits for the first, and the service receives
// every punch once.
TEST(AlmacenCompartido, TwoOverlappingRunsSendEachPunchOnce) {
    TEntorno entorno;
    TInstalacion ins(Generados(150, 3));
    const pid_t a = ins.Lanzar({"sync"});
    const pid_t b = ins.Lanzar({"sync"});
    EXPECT_EQ(Esperar(a), 0);
    EXPECT_EQ(Esperar(b), 0);
    EXPECT_EQ(ComprobarTodoEntregado(ins), 0) << Leer(ins.carpeta / "lanzado.err");
    const std::string errores = Leer(ins.carpeta / "lanzado.err");
    EXPECT_EQ(errores.find("update conflicts"), std::string::npos) << errores;
}

// A run lock file that root made and another user may not write: that user's run takes the lock
// through a read-only descriptor when it may read the file, waiting for whoever holds it, and
// refuses with the file's name and the cause, touching nothing, when it may not. Never unlocked.
TEST(AlmacenCompartido, ARunLockFileOfAnotherUserIsHeldOrRefusedNeverSkipped) {
    TUsuarioDesechable usuario;
    if (!usuario.Disponible()) GTEST_SKIP() << "needs root to make a throw-away user";
    constexpr int kMarcajes = 30;
    TEntorno entorno;
    TInstalacion ins(Generados(kMarcajes));
    const fs::path lock = entorno.bloqueos.Ruta();
    ASSERT_EQ(vts::BloqueosRegistrados(ins.bd), lock);
    ASSERT_EQ(::chmod(lock.c_str(), 0755), 0);
    // The user may work on the store and its engine locks, as the service's user does.
    ASSERT_EQ(::chmod(ins.carpeta.Ruta().c_str(), 0755), 0);
    for (const auto& e : fs::recursive_directory_iterator(lock))
        Cambiar(e.path(), usuario.Uid(), usuario.Gid());
    for (const fs::path& p : {lock, fs::path(ins.bd), ins.carpeta / "secretos.key"})
        Cambiar(p, usuario.Uid(), usuario.Gid());
    const fs::path fichero = lock / "sincronizacion-VelTiempoSync.gdb.lock";
    fs::remove(fichero);
    const int fd = ::open(fichero.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640); // root's, 0640
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, 0640), 0);
    const auto sync = usuario.Como(ins.RutaCli(), {"--database", ins.bd, "sync"});

    TResultadoProceso r = Ejecutar("/usr/bin/setpriv", sync);
    EXPECT_EQ(r.codigo, 1) << r.salida << r.errores;
    EXPECT_NE(r.errores.find("No se puede tomar el bloqueo de ejecuciones '" + fichero.string() + "'"),
              std::string::npos)
        << r.errores;
    EXPECT_NE(r.errores.find("permiso denegado"), std::string::npos) << r.errores;
    EXPECT_TRUE(ins.Almacen().empty());

    // Readable by others: held through a read-only descriptor, so it waits for the holder.
    ASSERT_EQ(::fchmod(fd, 0644), 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TProcesoHijo espera("/usr/bin/setpriv", sync);
    ASSERT_TRUE(espera.LeerHasta("Hay una sincronización en curso en otro proceso")) << espera.Salida();
    EXPECT_TRUE(ins.Almacen().empty());
    ::close(fd);
    EXPECT_EQ(espera.Esperar(), 0) << espera.Salida();
    EXPECT_EQ(ins.Almacen().size(), static_cast<std::size_t>(kMarcajes));
}

// The engine's SQL shell through the CLI: the store's engine root and lock directory, working
// while a daemon has the store open; --entorno gives the same to the engine's other tools.
TEST(AlmacenCompartido, TheSqlCommandJoinsTheLiveStore) {
    TEntorno entorno;
    TInstalacion ins(Generados(5));
    unsetenv("FIREBIRD_LOCK"); // the record tells
    const pid_t daemon = ins.Lanzar({"daemon", "--now"});
    TResultadoProceso r;
    for (int i = 0; i < 300; ++i) { // until the daemon's run has stored the punches (bounded)
        r = Ejecutar(ins.RutaCli(), {"--database", ins.bd, "sql", "--", "-q"},
                     "select 'marcajes=' || count(*) from MARCAJES;\n");
        if (r.salida.find("marcajes=5") != std::string::npos) break;
    }
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("marcajes=5"), std::string::npos) << r.salida << r.errores;
    kill(daemon, SIGTERM);
    EXPECT_EQ(Esperar(daemon), 0);

    r = Ejecutar("veltiemposync-cli", {"--database", ins.bd, "sql", "--entorno"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("export FIREBIRD_LOCK='" + entorno.bloqueos.Ruta().string() + "'\n"),
              std::string::npos)
        << r.salida;
    EXPECT_NE(r.salida.find("export FIREBIRD='"), std::string::npos) << r.salida;
}
