#pragma once
// The fixture the CLI's tests share: the CLI run as a script does, on a new store of the test's own.
#include "BaseDatosPrueba.h"
#include "DModPrincipal.h"
#include "General.h"
#include "Proceso.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vts::test {

// A folder of the test's own, the settings folder (VELTIEMPOSYNC_CONFIG, so the installation's key
// file is made there) and home of the user's key of earlier versions (XDG_CONFIG_HOME), with a new store
// (what init-db makes, built once per run); the CLI run on that store as a separate process; statements and
// queries on the store while no CLI process holds it.
class TPruebaCli : public ::testing::Test {
  protected:
    TPruebaCli();
    // veltiemposync-cli --database <the store> args..., with `entrada` on its standard input (and
    // `senal` sent to it once it has said it is under way, see Ejecutar).
    TResultadoProceso Cli(std::vector<std::string> args, const std::string& entrada = {}, int senal = 0);
    void Sql(const std::string& sentencia);
    // Terminal 1: "T1", "Entrada", ANVIZ device 1, active ("S") or not ("N"), reached as
    // `conexion` says at `direccion` when they are given.
    void CrearTerminal(const std::string& activo, const std::string& conexion = {},
                       const std::string& direccion = {});
    // The service on a loopback address where nothing listens on 443: every call is refused at once,
    // with no name to look up.
    void ServicioInalcanzable();
    std::string Valor(const std::string& consulta);
    template <typename F> void Consultar(F&& f) {
        TdmPrincipal dm;
        dm.Conectar({bd, "SYSDBA", ""});
        f(dm);
        dm.Desconectar();
    }

    TCarpetaTemporal carpeta;
    std::string bd = (carpeta / "VelTiempoSync.gdb").string();

  private:
    TVariableEntorno configuracion_{"XDG_CONFIG_HOME", carpeta.Ruta().c_str()};
    TVariableEntorno instalacion_{"VELTIEMPOSYNC_CONFIG", carpeta.Ruta().c_str()};
    TVariableEntorno ficheroClave_{"VELTIEMPOSYNC_FICHERO_CLAVE", nullptr};
};

} // namespace vts::test
