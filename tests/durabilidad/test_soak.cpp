// The daemon over many periods: each run downloads one new punch and uploads it. Memory (RSS),
// open descriptors and threads, read between runs, do not grow from the 10th run to the last.
//
// The period is shortened with --period-ms; VTS_EJECUCIONES sets the number of observed runs (the
// release soak runs 500 and more).
#include "Instalacion.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vts;
using namespace vts::test;
namespace fs = std::filesystem;

namespace {

struct TMuestra {
    long rssKiB = 0, hilos = 0, descriptores = 0;
};

TMuestra Medir(pid_t pid) {
    TMuestra m;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string linea; std::getline(status, linea);) {
        if (linea.rfind("VmRSS:", 0) == 0) m.rssKiB = std::atol(linea.c_str() + 6);
        if (linea.rfind("Threads:", 0) == 0) m.hilos = std::atol(linea.c_str() + 8);
    }
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++m.descriptores;
    return m;
}

std::ostream& operator<<(std::ostream& o, const TMuestra& m) {
    return o << "RSS " << m.rssKiB << " KiB, " << m.descriptores << " descriptors, " << m.hilos << " threads";
}

} // namespace

TEST(Soak, TheDaemonDoesNotGrowOverManyRuns) {
    const char* n = std::getenv("VTS_EJECUCIONES");
    const int ejecuciones = n && *n ? std::atoi(n) : VTS_EJECUCIONES_DEFECTO;
    ASSERT_GT(ejecuciones, 10);
    anviz::TOpcionesEmulador terminal;
    terminal.generar = 1;
    TInstalacion ins(terminal);
    const pid_t pid = ins.Lanzar({"daemon", "--now", "--period-ms", "50"});
    const fs::path estado = fs::path(ins.bd).parent_path() / "veltiemposync-estado.json";

    // A run has ended when the service answered its punch and the daemon then rewrote its status
    // file (removed by the test after the answer). The sample is taken at that idle moment.
    auto esperarFinDeEjecucion = [&](size_t respondidos) {
        bool vivo = true;
        for (long i = 0; i < 120'000 && (vivo = waitpid(pid, nullptr, WNOHANG) == 0); ++i, usleep(500))
            if (ins.servicio->Marcajes().size() >= respondidos) break;
        if (!vivo) return false;
        fs::remove(estado);
        for (long i = 0; i < 120'000 && (vivo = waitpid(pid, nullptr, WNOHANG) == 0); ++i, usleep(500))
            if (fs::exists(estado)) break;
        return vivo && ins.servicio->Marcajes().size() >= respondidos && fs::exists(estado);
    };

    TMuestra decima, ultima;
    for (int i = 1; i <= ejecuciones; ++i) {
        if (!esperarFinDeEjecucion(static_cast<size_t>(i))) {
            kill(pid, SIGKILL);
            Esperar(pid);
            FAIL() << "the daemon stopped or stalled at run " << i;
        }
        const TMuestra m = Medir(pid);
        if (i == 10) decima = m;
        ultima = m;
        anviz::TRegistroAnviz r;
        r.codigoUsuario = 7000 + static_cast<std::uint64_t>(i % 50);
        r.segundos = 800'000'000u + static_cast<std::uint32_t>(i) * 60;
        ins.emulador->AgregarMarcaje(r);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(Esperar(pid), 0);
    std::cout << "run 10: " << decima << "\nrun " << ejecuciones << ": " << ultima << std::endl;
    RecordProperty("rss_kib_10", static_cast<int>(decima.rssKiB));
    RecordProperty("rss_kib_ultima", static_cast<int>(ultima.rssKiB));
    EXPECT_EQ(ultima.descriptores, decima.descriptores);
    EXPECT_EQ(ultima.hilos, decima.hilos);
    // Allocator noise only; a leak of one run's punch texts and buffers would show over hundreds
    // of runs in the release soak, which prints both figures. Under AddressSanitizer freed memory
    // waits in its quarantine, so the resident size grows by design; its leak checker stands in.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(ultima.rssKiB, decima.rssKiB + 2048);
#endif
    EXPECT_GE(ins.servicio->Marcajes().size(), static_cast<size_t>(ejecuciones));
}
