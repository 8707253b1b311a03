#include "Proceso.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vts::test {

Resultado Ejecutar(const std::string& programa, const std::vector<std::string>& args,
                   const std::string& entrada, int senalPendiente) {
    const auto dir = std::filesystem::canonical("/proc/self/exe").parent_path();
    char plantilla[] = "/tmp/vts-proc-XXXXXX";
    if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
    const std::filesystem::path tmp(plantilla);
    { std::ofstream(tmp / "in") << entrada; }
    pid_t pid = fork();
    if (pid == 0) {
        int in = open((tmp / "in").c_str(), O_RDONLY);
        int out = open((tmp / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((tmp / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (senalPendiente) {
            sigset_t s;
            sigemptyset(&s);
            sigaddset(&s, senalPendiente);
            sigprocmask(SIG_BLOCK, &s, nullptr);
            raise(senalPendiente);
        }
        std::vector<std::string> todo{(dir / programa).string()};
        todo.insert(todo.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : todo)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int estado = 0;
    waitpid(pid, &estado, 0);
    auto leer = [&](const char* n) {
        std::ifstream f(tmp / n);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    Resultado r{WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, leer("out"), leer("err")};
    std::filesystem::remove_all(tmp);
    return r;
}

} // namespace vts::test
