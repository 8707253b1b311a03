/*
 * Starts the build's programs as child processes for tests. TProcesoHijo keeps one running: its
 * stdin is a pipe the test writes to, its stdout and stderr share one pipe, and its output builds
 * up in salida_ while the test waits for expected text. Ejecutar runs a program to completion,
 * feeding stdin from a file and collecting stdout and stderr from files in a temporary folder.
 * Both spawn with an empty signal mask and pass on this process's environment, whose locale is
 * fixed before main.
 */
#include "Proceso.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vts::test {
namespace {

// The programs a test starts inherit a fixed locale: their texts and dates are the product's
// default (Spanish), whatever the developer's language. A test that wants another sets LC_ALL.
const bool kLocaleFijado = [] {
    // Runs during static initialisation of this unit, before main, so environ already carries the
    // locale to every child spawned later.
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    return true;
}();

// posix_spawn objects released whatever happens.
struct TAcciones {
    posix_spawn_file_actions_t a;
    TAcciones() { posix_spawn_file_actions_init(&a); }
    ~TAcciones() { posix_spawn_file_actions_destroy(&a); }
};
struct TAtributos {
    posix_spawnattr_t a;
    TAtributos() { posix_spawnattr_init(&a); }
    ~TAtributos() { posix_spawnattr_destroy(&a); }
};

} // namespace

std::string ProgramaDeLaConstruccion(const std::string& nombre) {
    // Resolves the program in the same folder as the running test executable; /proc/self/exe is
    // Linux-specific.
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / nombre).string();
}

TProcesoHijo::TProcesoHijo(const std::string& programa, const std::vector<std::string>& args) {
    int in[2], out[2];
    // O_CLOEXEC keeps these pipe ends out of other children; the dup2 actions give the child its
    // own fd 0, 1 and 2 without that flag.
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe");
    }
    TAcciones acciones;
    posix_spawn_file_actions_adddup2(&acciones.a, in[0], 0);
    posix_spawn_file_actions_adddup2(&acciones.a, out[1], 1);
    // stdout and stderr go to the same pipe, so salida_ holds both, interleaved.
    posix_spawn_file_actions_adddup2(&acciones.a, out[1], 2);
    TAtributos atributos;
    sigset_t vacia;
    sigemptyset(&vacia);
    // An empty mask means signals blocked in the calling thread are not blocked in the child.
    posix_spawnattr_setsigmask(&atributos.a, &vacia);
    posix_spawnattr_setflags(&atributos.a, POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> todo{programa};
    todo.insert(todo.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : todo)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH when `programa` has no slash.
    const int error = posix_spawnp(&pid_, argv[0], &acciones.a, &atributos.a, argv.data(), environ);
    // The parent closes the child's ends: the child then sees EOF once entrada_ closes, and read
    // returns 0 once the child and its heirs have exited.
    close(in[0]);
    close(out[1]);
    entrada_ = in[1];
    lectura_ = out[0];
    if (error != 0) {
        pid_ = -1;
        close(entrada_);
        close(lectura_);
        throw std::runtime_error("cannot start " + programa + ": " + std::strerror(error));
    }
}

TProcesoHijo::~TProcesoHijo() {
    if (pid_ > 0) {
        // A child still unreaped at destruction is killed and reaped, so no zombie is left behind.
        kill(pid_, SIGKILL);
        Esperar();
    }
    if (entrada_ >= 0) close(entrada_);
    if (lectura_ >= 0) close(lectura_);
}

void TProcesoHijo::Escribir(const std::string& texto) {
    for (std::size_t hecho = 0; hecho < texto.size();) {
        const ssize_t n = write(entrada_, texto.data() + hecho, texto.size() - hecho);
        // A write interrupted by a signal is retried; a partial write continues from `hecho`.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to the child failed");
        hecho += static_cast<std::size_t>(n);
    }
}

bool TProcesoHijo::LeerHasta(const std::string& texto, int veces) {
    // Counts non-overlapping matches across all output so far, so "aa" in "aaa" counts once, and
    // `veces` is a total, not a count of new matches.
    auto contadas = [&] {
        int n = 0;
        for (auto p = salida_.find(texto); p != std::string::npos; p = salida_.find(texto, p + texto.size()))
            ++n;
        return n;
    };
    char buf[4096];
    while (contadas() < veces) {
        pollfd p{lectura_, POLLIN, 0};
        // 60 s without output, a poll error, or EOF on read all return false; the text read so far
        // stays in salida_.
        const int listo = poll(&p, 1, 60000);
        if (listo < 0 && errno == EINTR) continue;
        if (listo <= 0) return false;
        const ssize_t n = read(lectura_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        salida_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

std::string TProcesoHijo::PrimeraLinea() {
    if (!LeerHasta("\n")) return {};
    // Returns the first line of all output ever read, not the most recent line.
    return salida_.substr(0, salida_.find('\n'));
}

void TProcesoHijo::CerrarEntrada() {
    if (entrada_ >= 0) close(entrada_);
    // Set to -1 so the destructor does not close it a second time.
    entrada_ = -1;
}

void TProcesoHijo::Senal(int senal) {
    if (pid_ > 0) kill(pid_, senal);
}

int TProcesoHijo::Esperar() {
    if (pid_ <= 0) return -1;
    int estado = 0;
    // Retries on EINTR; a child ended by a signal reports -1, and pid_ = -1 stops any later kill.
    while (waitpid(pid_, &estado, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

std::optional<int> TProcesoHijo::EsperarFin(int msLimite) {
    if (pid_ <= 0) return -1;
    // The process's descriptor becomes readable when it ends: no polling interval.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) { // a kernel without process descriptors: look every 10 ms
        // Fallback polling: msLimite 25 gives vuelta 0 to 2, three checks about 10 ms apart.
        for (int vuelta = 0; vuelta <= msLimite / 10; ++vuelta) {
            int estado = 0;
            if (waitpid(pid_, &estado, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
            }
            poll(nullptr, 0, 10);
        }
        return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(msLimite);
    int n = 0;
    for (auto resto = msLimite; resto > 0;) {
        n = poll(&p, 1, resto);
        if (n >= 0 || errno != EINTR) break;
        // After an interrupted poll, the remaining time is recomputed from the deadline, so the
        // total wait stays near msLimite.
        resto = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now())
                .count());
    }
    close(fd);
    // On timeout the child keeps running and pid_ is kept; otherwise Esperar reaps it and gives
    // the exit code.
    if (n <= 0) return std::nullopt;
    return Esperar();
}

TResultadoProceso Ejecutar(const std::string& programa, const std::vector<std::string>& args,
                           const std::string& entrada, int senalPendiente) {
    const auto dir = std::filesystem::canonical("/proc/self/exe").parent_path();
    char plantilla[] = "/tmp/vts-proc-XXXXXX";
    // mkdtemp replaces the XXXXXX in `plantilla` in place.
    if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
    const std::filesystem::path tmp(plantilla);
    { std::ofstream(tmp / "in") << entrada; }
    const std::string in = tmp / "in", out = tmp / "out", err = tmp / "err";

    // Spawned rather than forked: between fork and exec a multi-threaded process may only make
    // async-signal-safe calls, and building arguments there allocates.
    TAcciones acciones;
    posix_spawn_file_actions_addopen(&acciones.a, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acciones.a, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&acciones.a, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TAtributos atributos;
    sigset_t mascara;
    sigemptyset(&mascara);
    std::vector<std::string> todo;
    if (senalPendiente) {
        // The shell sends itself the signal while it is blocked and then becomes the program: a
        // blocked, pending signal survives exec.
        sigaddset(&mascara, senalPendiente);
        // For SIGTERM this builds sh -c 'kill -s TERM $$ && exec "$0" "$@"', with the program path
        // after the script as $0 and the test's arguments as $@.
        todo = {"/bin/sh", "-c",
                std::string("kill -s ") + sigabbrev_np(senalPendiente) + " $$ && exec \"$0\" \"$@\""};
    }
    posix_spawnattr_setsigmask(&atributos.a, &mascara);
    posix_spawnattr_setflags(&atributos.a, POSIX_SPAWN_SETSIGMASK);
    todo.push_back((dir / programa).string());
    todo.insert(todo.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : todo)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    TResultadoProceso r;
    pid_t pid = 0;
    // Plain posix_spawn does not search PATH: argv[0] is either the absolute program path or
    // /bin/sh.
    if (posix_spawn(&pid, argv[0], &acciones.a, &atributos.a, argv.data(), environ) == 0) {
        int estado = 0;
        while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
        r.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    } else {
        // 127 stands for a program that could not be started; the output files are still read.
        r.codigo = 127;
    }
    auto leer = [&](const std::string& ruta) {
        std::ifstream f(ruta);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    r.salida = leer(out);
    r.errores = leer(err);
    // The folder and its three files are removed only after stdout and stderr have been read.
    std::filesystem::remove_all(tmp);
    return r;
}

} // namespace vts::test
