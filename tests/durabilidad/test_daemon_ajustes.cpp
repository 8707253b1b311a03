// The daemon reads the settings and the credential again before each run: a key file put back, or
// the codes entered again, count from its next run without a restart.
#include "Instalacion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

TEST(DaemonAjustes, ARepairedKeyOrCodesEnteredAgainWorkFromTheNextRun) {
    struct TCaso {
        const char* nombre;
        // What breaks the stored code and what the operator does about it, as the daemon runs.
        std::function<void(vts::test::TInstalacion&)> estropear, reparar;
        const char* enSalida; // the first runs' complaint
    };
    const auto clave = [](vts::test::TInstalacion& i) { return i.carpeta / "secretos.key"; };
    const TCaso casos[] = {
        {"the key file put back",
         [&](auto& i) { std::filesystem::rename(clave(i), i.carpeta / "guardada.key"); },
         [&](auto& i) { std::filesystem::rename(i.carpeta / "guardada.key", clave(i)); },
         "Falta el fichero de claves"},
        {"the codes entered again under a new key", [&](auto& i) { std::filesystem::remove(clave(i)); },
         [&](auto& i) {
             const auto r = vts::test::Ejecutar(
                 i.RutaCli(), {"--database", i.bd, "settings", "set", "companyCtrl", "-"}, "ctrl1\n");
             ASSERT_EQ(r.codigo, 0) << r.errores;
         },
         "Falta el fichero de claves"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        vts::anviz::TOpcionesEmulador terminal;
        terminal.generar = 6;
        vts::test::TInstalacion ins(terminal);
        ASSERT_TRUE(std::filesystem::exists(clave(ins)));
        // The build's engine root (Classic mode): the CLI opens the store beside the running daemon.
        std::ofstream(ins.carpeta / "VelTiempoSync.ini", std::ios::app)
            << "[Motor]\nRaiz="
            << (std::filesystem::canonical("/proc/self/exe").parent_path() / ".." / "lib" / "veltiemposync" /
                "firebird")
                   .lexically_normal()
                   .string()
            << "\n";
        c.estropear(ins);
        vts::test::TProcesoHijo daemon(ins.RutaCli(),
                                       {"--database", ins.bd, "daemon", "--now", "--period-ms", "300"});
        ASSERT_TRUE(daemon.LeerHasta(c.enSalida)) << daemon.Salida();
        ASSERT_TRUE(daemon.LeerHasta("SINCRONIZANDO...", 2))
            << daemon.Salida(); // a second run, still failing
        EXPECT_TRUE(ins.servicio->Marcajes().empty());
        c.reparar(ins);
        // Bounded poll: a later run of the same process sends every punch.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ins.servicio->Marcajes().size() < 6 && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        daemon.Senal(SIGTERM);
        EXPECT_TRUE(daemon.LeerHasta("Servicio VelTiempoSync detenido.")) << daemon.Salida();
        EXPECT_EQ(daemon.Esperar(), 0) << daemon.Salida();
        EXPECT_EQ(ins.servicio->Marcajes().size(), 6u) << daemon.Salida();
    }
}

} // namespace
