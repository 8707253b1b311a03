#include "ProcesoEnCurso.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vts::test {

TProcesoEnCurso::TProcesoEnCurso(const std::vector<std::string>& args) {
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

TProcesoEnCurso::~TProcesoEnCurso() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Esperar();
    }
    for (int fd : fd_)
        if (fd >= 0) close(fd);
}

bool TProcesoEnCurso::Hasta(int cual, const std::string& texto) {
    while (texto_[cual].find(texto) == std::string::npos) {
        // A minute of silence is a bound against a program that never says it, not a timing.
        pollfd p{fd_[cual], POLLIN, 0};
        if (fd_[cual] < 0 || poll(&p, 1, 60000) != 1 || !Leer(cual)) return false;
    }
    return true;
}

bool TProcesoEnCurso::Vivo() {
    return pid_ > 0 && waitpid(pid_, &estado_, WNOHANG) == 0;
}

void TProcesoEnCurso::Senal(int s) {
    if (pid_ > 0) kill(pid_, s);
}

int TProcesoEnCurso::Esperar() {
    while (Leer(0)) {
    }
    while (Leer(1)) {
    }
    if (pid_ > 0 && waitpid(pid_, &estado_, 0) == pid_) pid_ = -1;
    pid_ = -1;
    return WIFEXITED(estado_) ? WEXITSTATUS(estado_) : -1;
}

bool TProcesoEnCurso::Leer(int cual) {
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

namespace {

sockaddr_in Loopback(std::uint16_t puerto) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(puerto);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

TCompuertaTcp::TCompuertaTcp(std::uint16_t puertoTerminal) : puertoTerminal_(puertoTerminal) {
    escucha_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t largo = sizeof a;
    if (escucha_ < 0 || bind(escucha_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(escucha_, 8) != 0 || getsockname(escucha_, reinterpret_cast<sockaddr*>(&a), &largo) != 0)
        throw std::runtime_error("gate: cannot listen on loopback");
    puerto_ = ntohs(a.sin_port);
}

TCompuertaTcp::~TCompuertaTcp() {
    fin_ = true;
    // The acceptor may add a relay while the others are joined: take them in rounds.
    for (;;) {
        std::vector<std::thread> hilos;
        {
            const std::lock_guard<std::mutex> l(mutex_);
            hilos.swap(hilos_);
        }
        if (hilos.empty()) break;
        for (auto& h : hilos)
            h.join();
    }
    if (retenida_ >= 0) close(retenida_);
    close(escucha_);
}

std::string TCompuertaTcp::Direccion() const {
    return "127.0.0.1:" + std::to_string(puerto_);
}

bool TCompuertaTcp::Retener() {
    pollfd p{escucha_, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) return false;
    retenida_ = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
    return retenida_ >= 0;
}

bool TCompuertaTcp::OtraEsperando() const {
    pollfd p{escucha_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

void TCompuertaTcp::Abrir() {
    const std::lock_guard<std::mutex> l(mutex_);
    if (retenida_ >= 0) {
        const int c = retenida_;
        retenida_ = -1;
        hilos_.emplace_back([this, c] { Relevar(c); });
    }
    hilos_.emplace_back([this] {
        while (!fin_) {
            pollfd p{escucha_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            const int c = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            const std::lock_guard<std::mutex> l(mutex_);
            hilos_.emplace_back([this, c] { Relevar(c); });
        }
    });
}

// Bytes both ways until either side closes; the short poll only lets the end of the test stop it.
void TCompuertaTcp::Relevar(int cliente) {
    const int terminal = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(puertoTerminal_);
    if (terminal >= 0 && connect(terminal, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        pollfd p[2] = {{cliente, POLLIN, 0}, {terminal, POLLIN, 0}};
        bool abierto = true;
        while (abierto && !fin_) {
            if (poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2 && abierto; ++i) {
                if (!p[i].revents) continue;
                char buf[4096];
                const ssize_t n = read(p[i].fd, buf, sizeof buf);
                abierto = n > 0 && write(p[1 - i].fd, buf, static_cast<size_t>(n)) == n;
            }
        }
    }
    if (terminal >= 0) close(terminal);
    close(cliente);
}

} // namespace vts::test
