// One store used by several programs at once, as on a server: the daemon keeps the store open
// while an administrator reads and writes it from the command line, a reader never sees half of a
// run's download, and two runs on the same store never overlap.
#include "DModPrincipal.h"
#include "EmuladorAnviz.h"
#include "General.h"
#include "Proceso.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::Resultado;

namespace {

// A program of the build running beside the test, its stdout and stderr read through pipes as
// they come (reads block until the text is there, so nothing depends on how long anything takes).
class ProcesoEnCurso {
  public:
    explicit ProcesoEnCurso(const std::vector<std::string>& args) {
        const auto dir = std::filesystem::canonical("/proc/self/exe").parent_path();
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            int nulo = open("/dev/null", O_RDONLY);
            dup2(nulo, 0);
            std::vector<std::string> todo{(dir / "veltiemposync-cli").string()};
            todo.insert(todo.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : todo)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        fd_[0] = out[0];
        fd_[1] = err[0];
    }
    ~ProcesoEnCurso() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Esperar();
        }
    }
    // Reads stdout (0) or stderr (1) until `texto` has come; false when the stream ended first.
    bool Hasta(int cual, const std::string& texto) {
        while (texto_[cual].find(texto) == std::string::npos)
            if (!Leer(cual)) return false;
        return true;
    }
    bool Vivo() { return pid_ > 0 && waitpid(pid_, &estado_, WNOHANG) == 0; }
    void Senal(int s) { kill(pid_, s); }
    int Esperar() {
        while (Leer(0)) {
        }
        while (Leer(1)) {
        }
        if (pid_ > 0 && waitpid(pid_, &estado_, 0) == pid_) pid_ = -1;
        pid_ = -1;
        return WIFEXITED(estado_) ? WEXITSTATUS(estado_) : -1;
    }
    const std::string& Salida() const { return texto_[0]; }
    const std::string& Errores() const { return texto_[1]; }

  private:
    bool Leer(int cual) {
        if (fd_[cual] < 0) return false;
        char buf[4096];
        ssize_t n = read(fd_[cual], buf, sizeof buf);
        if (n <= 0) {
            close(fd_[cual]);
            fd_[cual] = -1;
            return false;
        }
        texto_[cual].append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int estado_ = 0;
    int fd_[2] = {-1, -1};
    std::string texto_[2];
};

class CliServicioCompartido : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", carpeta.Ruta().c_str(), 1);
        ASSERT_EQ(Ejecutar("veltiemposync-cli", {"init-db", bd}).codigo, 0);
        // Set up before any program of the build opens the store.
        vts::TdmPrincipal dm;
        dm.Conectar({bd, "SYSDBA", ""});
        vts::EjecutarSQL(
            dm, "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
                "ID_TERMINAL) values (1, 'T1', 'Entrada', 'N', 'ANVIZ', '1')");
        vts::GuardarConfiguracion(dm, "URL_VELTIEMPO_BASE_WS", "https://127.0.0.3/veltiempo/ws/");
        dm.Desconectar();
    }
    std::vector<std::string> ConBD(std::vector<std::string> args) {
        args.insert(args.begin(), {"--database", bd});
        return args;
    }
    Resultado Cli(std::vector<std::string> args) {
        return Ejecutar("veltiemposync-cli", ConBD(std::move(args)));
    }
    // The number of stored punches as another program sees it now.
    int Marcajes() {
        Resultado r = Cli({"punches", "1", "--estado", "todos", "--json"});
        EXPECT_EQ(r.codigo, 0) << r.errores;
        const auto p = r.salida.find("\"count\": ");
        return p == std::string::npos ? -1 : std::stoi(r.salida.substr(p + 9));
    }
    // An emulated terminal behind terminal 1, slow enough that a download spans several readers.
    std::unique_ptr<vts::anviz::TEmuladorEnHilo> Terminal(int marcajes, int msRetardo) {
        vts::anviz::TOpcionesEmulador o;
        o.generar = marcajes;
        o.fallos.msRetardo = msRetardo;
        auto e = std::make_unique<vts::anviz::TEmuladorEnHilo>(o);
        const std::string direccion = "127.0.0.1:" + std::to_string((*e)->Puerto());
        EXPECT_EQ(Cli({"terminal", "set", "1", "--activo", "S", "--conexion", "IP", "--direccion", direccion})
                      .codigo,
                  0);
        return e;
    }
    vts::test::CarpetaTemporal carpeta;
    std::string bd = (carpeta / "VelTiempoSync.gdb").string();
};

} // namespace

TEST_F(CliServicioCompartido, WhileTheDaemonHoldsTheStoreOthersReadAndWriteIt) {
    ProcesoEnCurso daemon(ConBD({"daemon"}));
    ASSERT_TRUE(daemon.Hasta(0, "synchronising every")) << daemon.Errores(); // the store is open

    Resultado r = Cli({"terminals", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NE(r.salida.find("\"Entrada\""), std::string::npos) << r.salida;
    EXPECT_EQ(Marcajes(), 0);
    EXPECT_EQ(Cli({"settings", "set", "companyId", "4711"}).codigo, 0);
    r = Cli({"settings", "get", "companyId"});
    EXPECT_EQ(r.salida, "4711\n") << r.errores;
    EXPECT_TRUE(daemon.Vivo());

    daemon.Senal(SIGTERM);
    EXPECT_EQ(daemon.Esperar(), 0) << daemon.Errores();
    EXPECT_NE(daemon.Salida().find("VelTiempoSync daemon stopped."), std::string::npos);
}

TEST_F(CliServicioCompartido, AReaderSeesADownloadWholeOrNotAtAll) {
    constexpr int kMarcajes = 300;
    auto terminal = Terminal(kMarcajes, 40);
    ProcesoEnCurso run(ConBD({"sync"}));
    // Every look taken while the run goes on finds all of the download or none of it.
    std::vector<int> vistas;
    do {
        vistas.push_back(Marcajes());
    } while (run.Vivo() && vistas.size() < 200);
    run.Esperar();
    EXPECT_EQ(run.Errores().find("Error al conectar con la BD"), std::string::npos) << run.Errores();
    for (int v : vistas)
        EXPECT_TRUE(v == 0 || v == kMarcajes) << v;
    EXPECT_EQ(Marcajes(), kMarcajes);
}

TEST_F(CliServicioCompartido, ARunWaitsForTheRunOfAnotherProcess) {
    constexpr int kMarcajes = 120;
    auto terminal = Terminal(kMarcajes, 5);
    // A run of another process holds the store's run lock.
    const auto fichero = carpeta / "firebird-lock" / "sincronizacion-VelTiempoSync.gdb.lock";
    std::filesystem::create_directories(fichero.parent_path());
    int fd = open(fichero.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    ProcesoEnCurso sync(ConBD({"sync"}));
    ProcesoEnCurso descarga(ConBD({"download", "1"}));
    for (auto* p : {&sync, &descarga}) {
        ASSERT_TRUE(p->Hasta(1, "Hay una sincronización en curso en otro proceso")) << p->Errores();
        EXPECT_TRUE(p->Vivo());
    }
    EXPECT_EQ(Marcajes(), 0); // neither has touched the terminal

    close(fd); // the other run ends: both go, one after the other
    sync.Esperar();
    EXPECT_EQ(descarga.Esperar(), 0) << descarga.Errores();
    EXPECT_EQ(Marcajes(), kMarcajes); // each punch once: the second run found nothing new
    for (const auto& m : (*terminal)->Marcajes())
        EXPECT_FALSE(m.nuevo);
}
