// SIGKILL at random moments of `sync` (opening the store, downloading, the commit before the clear,
// uploading, the commit after an answer), then runs until nothing is pending. Whatever moment a
// kill lands on, no punch is lost or stored twice, no terminal mark is cleared for a punch the
// store does not hold, and a punch sent again keeps the id the service first saw.
//
// Run on each kind of store: the embedded file, and a file of the test run's private Firebird
// server, where a killed run also leaves an attachment (and the run lock's) for the server to drop.
//
// VTS_CAIDAS sets the number of kills (the release soak runs hundreds); VTS_SEMILLA replays a run.
#include "Instalacion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vts;
using namespace vts::test;

namespace {

int Entorno(const char* nombre, int defecto) {
    const char* v = std::getenv(nombre);
    return v && *v ? std::atoi(v) : defecto;
}

// New punches for the next run, so that every run has something to download and to upload.
void AgregarPunches(TInstalacion& ins, int tanda, int cuantos) {
    for (int i = 0; i < cuantos; ++i) {
        anviz::TRegistroAnviz r;
        r.codigoUsuario = 5000 + static_cast<std::uint64_t>(i % 23);
        r.segundos = 900'000'000u + static_cast<std::uint32_t>(tanda * 10'000 + i * 7);
        r.tipo = static_cast<std::uint8_t>(i % 2);
        ins.emulador->AgregarMarcaje(r);
    }
}

class Caida : public ::testing::TestWithParam<ETipoAlmacen> {};

} // namespace

TEST_P(Caida, KillsAtRandomMomentsLoseNothingAndStoreNothingTwice) {
    const int caidas =
        Entorno("VTS_CAIDAS",
                GetParam() == ETipoAlmacen::Servidor ? VTS_CAIDAS_SERVIDOR_DEFECTO : VTS_CAIDAS_DEFECTO);
    const char* s = std::getenv("VTS_SEMILLA");
    const unsigned semilla =
        s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : std::random_device{}();
    RecordProperty("semilla", static_cast<int>(semilla));
    std::cout << "seed " << semilla << " (VTS_SEMILLA replays it), kills " << caidas << std::endl;
    std::mt19937 rng(semilla);

    anviz::TOpcionesEmulador terminal;
    terminal.generar = 150;
    terminal.fallos.msRetardo = 2; // a download long enough to be hit
    TInstalacion ins(terminal, {}, GetParam());
    std::map<std::string, std::string> idPorClave;

    int muertos = 0, terminados = 0;
    for (int k = 0; k < caidas && !HasFailure(); ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        AgregarPunches(ins, k, 60 + static_cast<int>(rng() % 120));
        const size_t respondidos = ins.servicio->Marcajes().size();
        const pid_t pid = ins.Lanzar({"sync"});
        bool vivo = true;
        if (k % 2 == 0) {
            // Any moment of the run: the kill is injected after a random delay. The checks below
            // hold wherever it lands; the delay only spreads the kills over the run.
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 1500));
        } else {
            // Right after the service answered a batch: between its answer and the commit.
            const int espera = static_cast<int>(rng() % 3);
            for (int i = 0; i < 200'000 && (vivo = waitpid(pid, nullptr, WNOHANG) == 0); ++i, usleep(200))
                if (ins.servicio->Marcajes().size() > respondidos) {
                    if (espera) std::this_thread::sleep_for(std::chrono::milliseconds(espera));
                    break;
                }
        }
        if (vivo) kill(pid, SIGKILL);
        const int fin = Esperar(pid);
        (fin == -SIGKILL ? muertos : terminados)++;
        ComprobarSinPerdidas(ins, idPorClave);
    }

    // Runs until nothing is pending: then every punch is stored once, sent, and its mark cleared.
    TResultadoProceso r;
    for (int i = 0; i < 4; ++i)
        if ((r = ins.Cli({"sync"})).codigo == 0) break;
    ASSERT_EQ(r.codigo, 0) << r.errores;
    ComprobarSinPerdidas(ins, idPorClave);
    const int repetidos = ComprobarTodoEntregado(ins);
    std::cout << "punches " << ins.Almacen().size() << ", killed runs " << muertos
              << ", runs that ended first " << terminados << ", punches sent again " << repetidos
              << std::endl;
    RecordProperty("reenviados", repetidos);
}

INSTANTIATE_TEST_SUITE_P(, Caida, ::testing::Values(ETipoAlmacen::Embebido, ETipoAlmacen::Servidor),
                         [](const auto& info) { return NombreTipoAlmacen(info.param); });
