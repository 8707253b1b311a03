// The run lock on each kind of store: the embedded store's lock file and a server store's lock row.
// How long taking and letting go of it lasts, and how long another process waits for it after the
// holder is killed outright (the holder is this program run again, `bloqueo-titular`, so that it
// starts without any of this process's engine state).
#include "AlmacenBench.h"
#include "AlmacenServidor.h"
#include "BloqueoEjecuciones.h"
#include "Escenarios.h"
#include "General.h"
#include "MotorEmbebido.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vts::bench {
namespace {

// A store on a server: the lock's own attachment connects as the scenarios do.
void PrepararBloqueo(const std::string& bd) {
    if (!EsAlmacenRemoto(bd)) return;
    const TParametrosConexion c = Conexion(bd);
    RecordarCredencialesServidor(bd, c.usuario, c.clave);
}

// The holder, started with its stdout on a pipe; returns once it says it holds the lock.
pid_t LanzarTitular(const std::string& bd) {
    int tubo[2];
    Exigir(::pipe(tubo) == 0, "pipe");
    const pid_t pid = ::fork();
    Exigir(pid >= 0, "fork");
    if (pid == 0) {
        ::dup2(tubo[1], STDOUT_FILENO);
        ::close(tubo[0]);
        ::close(tubo[1]);
        const std::string programa = "/proc/self/exe";
        std::vector<std::string> args{programa, "bloqueo-titular", "--bd", bd};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(programa.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(tubo[1]);
    // Generous: a loaded machine starts a process slowly; the benchmark measures, never fails.
    std::string leido;
    pollfd p{tubo[0], POLLIN, 0};
    while (leido.find("HELD") == std::string::npos && ::poll(&p, 1, 120'000) > 0) {
        char b[64];
        const ssize_t n = ::read(tubo[0], b, sizeof b);
        if (n <= 0) break;
        leido.append(b, static_cast<std::size_t>(n));
    }
    ::close(tubo[0]);
    if (leido.find("HELD") == std::string::npos) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        Exigir(false, "the holder did not take the run lock");
    }
    return pid;
}

} // namespace

void BloqueoTitular(const TOpciones& op) {
    const std::string bd = op.Texto("bd");
    PrepararBloqueo(bd);
    TBloqueoEjecuciones bloqueo(bd);
    Exigir(bloqueo.Intentar(), "the run lock is held by another process");
    std::printf("HELD\n");
    std::fflush(stdout);
    for (;;)
        ::pause(); // until killed
}

void Bloqueo(const TOpciones& op) {
    const std::string bd = op.Texto("bd");
    const int veces = static_cast<int>(op.Entero("veces", 200));
    const int muertes = static_cast<int>(op.Entero("muertes", 5));
    PrepararBloqueo(bd);

    std::vector<double> tomas, sueltas;
    for (int i = 0; i < veces; ++i) {
        TBloqueoEjecuciones bloqueo(bd);
        const TCronometro toma;
        Exigir(bloqueo.Intentar(), "the run lock is held by another process");
        tomas.push_back(toma.Segundos());
        const TCronometro suelta;
        bloqueo.Soltar();
        sueltas.push_back(suelta.Segundos());
    }

    // Killed outright while holding it: the time from the kill to this process holding it, polled
    // every millisecond within a bound.
    constexpr double kLimite = 120;
    std::vector<double> esperas;
    for (int i = 0; i < muertes; ++i) {
        const pid_t titular = LanzarTitular(bd);
        TBloqueoEjecuciones bloqueo(bd);
        const bool libre = bloqueo.Intentar();
        if (libre) {
            ::kill(titular, SIGKILL);
            ::waitpid(titular, nullptr, 0);
            Exigir(false, "the run lock was taken while another process held it");
        }
        ::kill(titular, SIGKILL);
        const TCronometro espera;
        bool tomado = false;
        while (!(tomado = bloqueo.Intentar()) && espera.Segundos() < kLimite)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double segundos = espera.Segundos();
        ::waitpid(titular, nullptr, 0);
        Exigir(tomado,
               "the run lock was still held " + std::to_string(kLimite) + " s after its holder was killed");
        esperas.push_back(segundos);
    }
    Anotar(op, "", Mediana(tomas));
    Anotar(op, ".suelta", Mediana(sueltas));
    Anotar(op, ".tras_kill", Mediana(esperas));
    Anotar(op, ".tras_kill.max", *std::max_element(esperas.begin(), esperas.end()));
}

} // namespace vts::bench
