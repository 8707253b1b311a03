// The daemon while an operator reconfigures terminals with `terminal set`: each run writes only its
// own status columns and re-reads a terminal's row before its turn, so every change survives the
// next run and is used by it.
#include "BaseDatosPrueba.h"
#include "DModPrincipal.h"
#include "EmuladorAnviz.h"
#include "General.h"
#include "Proceso.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using vts::anviz::TEmuladorEnHilo;
using vts::anviz::TOpcionesEmulador;

TOpcionesEmulador Terminal(int registros, uint32_t numero) {
    TOpcionesEmulador o;
    o.generar = registros;
    o.idDispositivo = numero;
    return o;
}

std::string Direccion(TEmuladorEnHilo& e) {
    return "127.0.0.1:" + std::to_string(e->Puerto());
}

size_t Nuevos(TEmuladorEnHilo& e) {
    size_t n = 0;
    for (const auto& m : e->Marcajes())
        n += m.nuevo;
    return n;
}

class DaemonCambios : public ::testing::Test {
  protected:
    void SetUp() override {
        // Punches of its own, none of them on the first terminal.
        for (const char* linea :
             {"900;0;2026-03-01 08:00:00", "901;1;2026-03-01 08:05:00", "902;0;2026-03-01 08:10:00"})
            movido->AgregarMarcaje(*vts::anviz::LeerLineaMarcaje(linea));
        vts::test::CopiarAlmacenNuevo(bd);
        vts::TdmPrincipal dm;
        dm.Conectar({bd, "SYSDBA", ""});
        for (const auto& [id, activo, direccion] :
             {std::tuple{1, "S", Direccion(primero)}, std::tuple{2, "N", Direccion(inactivo)}})
            vts::EjecutarSQL(dm, "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, "
                                 "TIPO_TERMINAL, ID_TERMINAL, TIPO_CONEXION, DIRECCION_CONEXION) values (" +
                                     std::to_string(id) + ", 'T" + std::to_string(id) + "', 'Puerta', '" +
                                     activo + "', 'ANVIZ', '1', 'IP', '" + direccion + "')");
        // A service that refuses at once: a loopback address where nothing listens on 443.
        vts::GuardarConfiguracion(dm, "URL_VELTIEMPO_BASE_WS", "https://127.0.0.3/veltiempo/ws/");
    }
    std::string Valor(const std::string& consulta) {
        vts::TdmPrincipal dm;
        dm.Conectar({bd, "SYSDBA", ""});
        return vts::ConsultarValor(dm, consulta);
    }
    vts::test::TResultadoProceso Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--database", bd});
        return vts::test::Ejecutar("veltiemposync-cli", args);
    }
    vts::test::TCarpetaTemporal carpeta;
    vts::test::TVariableEntorno configuracionUsuario{"XDG_CONFIG_HOME", carpeta.Ruta().c_str()};
    // The installation's key file is made there.
    vts::test::TVariableEntorno instalacion{"VELTIEMPOSYNC_CONFIG", carpeta.Ruta().c_str()};
    std::string bd = (carpeta / "VelTiempoSync.gdb").string();
    TEmuladorEnHilo primero{Terminal(10, 1)};
    TEmuladorEnHilo movido{Terminal(0, 7)}; // where terminal 1 is moved to, under another number
    TEmuladorEnHilo inactivo{Terminal(4, 1)};
};

TEST_F(DaemonCambios, ChangesMadeWithTerminalSetSurviveTheRunsAndAreUsedByTheNext) {
    vts::test::TProcesoHijo daemon(vts::test::ProgramaDeLaConstruccion("veltiemposync-cli"),
                                   {"--database", bd, "daemon", "--now", "--period-ms", "100"});
    ASSERT_TRUE(daemon.LeerHasta("SINCRONIZANDO...", 2)) << daemon.Salida();
    ASSERT_EQ(Nuevos(primero), 0u);

    // While the daemon keeps running: another number and address for terminal 1, terminal 2 on.
    // `terminal set` posts the whole row it read, so a run's status write landing in between makes
    // the engine refuse it; the operator repeats it (a bounded number of times here).
    const auto fijar = [&](std::vector<std::string> args) {
        vts::test::TResultadoProceso r;
        for (int intento = 0; intento < 20; ++intento) {
            r = Cli(args);
            if (r.codigo == 0 || r.errores.find("update conflicts") == std::string::npos) break;
        }
        return r;
    };
    auto r = fijar({"terminal", "set", "1", "--id-terminal", "7", "--direccion", Direccion(movido)});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    r = fijar({"terminal", "set", "2", "--activo", "S"});
    ASSERT_EQ(r.codigo, 0) << r.errores;

    // Bounded poll: the next runs reach both terminals where they now are.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((Nuevos(movido) != 0 || Nuevos(inactivo) != 0) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    daemon.Senal(SIGTERM);
    EXPECT_TRUE(daemon.LeerHasta("Servicio VelTiempoSync detenido.")) << daemon.Salida();
    EXPECT_EQ(daemon.Esperar(), 0) << daemon.Salida();

    EXPECT_EQ(Nuevos(movido), 0u) << daemon.Salida();
    EXPECT_EQ(Nuevos(inactivo), 0u) << daemon.Salida();
    EXPECT_EQ(Valor("select ID_TERMINAL || '|' || DIRECCION_CONEXION from TERMINALES where ID = 1"),
              "7|" + Direccion(movido));
    EXPECT_EQ(Valor("select trim(ACTIVO) from TERMINALES where ID = 2"), "S");
    EXPECT_EQ(Valor("select count(*) from MARCAJES where ID_TERMINAL = 1"), "13");
    EXPECT_EQ(Valor("select count(*) from MARCAJES where ID_TERMINAL = 2"), "4");
    // The runs' own columns were written all the same.
    EXPECT_NE(Valor("select NUM_MARCAJES_ULTIMA_DESCARGA from TERMINALES where ID = 2"), "");
    EXPECT_EQ(daemon.Salida().find("update conflicts"), std::string::npos) << daemon.Salida();
    EXPECT_EQ(daemon.Salida().find("run ended by a failure"), std::string::npos) << daemon.Salida();
}

} // namespace
