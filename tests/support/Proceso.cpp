#include "Proceso.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vts::test {
namespace {

// posix_spawn objects released whatever happens.
struct Acciones {
    posix_spawn_file_actions_t a;
    Acciones() { posix_spawn_file_actions_init(&a); }
    ~Acciones() { posix_spawn_file_actions_destroy(&a); }
};
struct Atributos {
    posix_spawnattr_t a;
    Atributos() { posix_spawnattr_init(&a); }
    ~Atributos() { posix_spawnattr_destroy(&a); }
};

} // namespace

Resultado Ejecutar(const std::string& programa, const std::vector<std::string>& args,
                   const std::string& entrada, int senalPendiente) {
    const auto dir = std::filesystem::canonical("/proc/self/exe").parent_path();
    char plantilla[] = "/tmp/vts-proc-XXXXXX";
    if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
    const std::filesystem::path tmp(plantilla);
    { std::ofstream(tmp / "in") << entrada; }
    const std::string in = tmp / "in", out = tmp / "out", err = tmp / "err";

    // Spawned rather than forked: between fork and exec a multi-threaded process may only make
    // async-signal-safe calls, and building arguments there allocates.
    Acciones acciones;
    posix_spawn_file_actions_addopen(&acciones.a, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acciones.a, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&acciones.a, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Atributos atributos;
    sigset_t mascara;
    sigemptyset(&mascara);
    std::vector<std::string> todo;
    if (senalPendiente) {
        // The shell sends itself the signal while it is blocked and then becomes the program: a
        // blocked, pending signal survives exec.
        sigaddset(&mascara, senalPendiente);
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

    Resultado r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &acciones.a, &atributos.a, argv.data(), environ) == 0) {
        int estado = 0;
        while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
        r.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    } else {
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
    std::filesystem::remove_all(tmp);
    return r;
}

} // namespace vts::test
