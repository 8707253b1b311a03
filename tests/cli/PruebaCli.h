#pragma once
// What the CLI's tests share: an environment variable set for one scope, and the fixture that runs
// the CLI as a script does, on a new store of the test's own.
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

// Sets (or, with nullptr, removes) an environment variable for the scope and puts back what was
// there when the scope ends, also when a failed assertion ends the test early.
class TVariableEntorno {
  public:
    TVariableEntorno(const char* nombre, const char* valor);
    ~TVariableEntorno();
    TVariableEntorno(const TVariableEntorno&) = delete;
    TVariableEntorno& operator=(const TVariableEntorno&) = delete;

  private:
    std::string nombre_;
    std::optional<std::string> anterior_;
};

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
