#pragma once
// A whole installation on loopback for tests that drive the CLI as separate processes: a store,
// one emulated terminal, the service simulator, and a copy of the CLI in the test folder so that
// its VelTiempoSync.ini (which trusts the simulator's certificate) is this test's alone. The store
// is a file of the embedded engine, or a file of the test run's private Firebird server, created
// by init-db as the server's administrator and used by the CLI as the program's own user.
#include "BaseDatosPrueba.h"
#include "EmuladorAnviz.h"
#include "Proceso.h"
#include "Simulador.h"
#include "TestSupport.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vts::test {

// One punch row of the store, every column as text.
struct TFilaMarcajeGuardada {
    std::string id, persona, fechaHora, enviado, mensaje;
};

// A terminal punch as both sides name it: "person;yyyy-mm-dd hh:nn:ss".
std::string Clave(const anviz::TRegistroAnviz& r);

class TInstalacion {
  public:
    // `carpetaAlmacen`: where an embedded store goes (another file system in the disk tests).
    explicit TInstalacion(anviz::TOpcionesEmulador terminal, std::filesystem::path carpetaAlmacen = {},
                          ETipoAlmacen tipo = ETipoAlmacen::Embebido);
    ~TInstalacion();
    TInstalacion(const TInstalacion&) = delete;
    TInstalacion& operator=(const TInstalacion&) = delete;

    TResultadoProceso Cli(std::vector<std::string> args) const;
    // Starts the CLI and returns at once; stdout and stderr go to files in the test folder.
    pid_t Lanzar(std::vector<std::string> args) const;
    std::string RutaCli() const { return (carpeta / "veltiemposync-cli").string(); }

    // Punch rows of the store, read as its owner while no CLI holds it.
    std::vector<TFilaMarcajeGuardada> Almacen() const;
    void Sql(const std::string& sentencia) const;

    TCarpetaTemporal carpeta;
    // The credential's key file of earlier versions, in the folder while the installation lives.
    TVariableEntorno configuracionUsuario{"XDG_CONFIG_HOME", carpeta.Ruta().c_str()};
    ETipoAlmacen tipo;
    std::filesystem::path ficheroServidor; // the server's file, for a store on the server
    std::string bd;                        // what the CLI is given: the file or the server's address
    anviz::TEmuladorEnHilo emulador;
    std::unique_ptr<sim::TSimuladorVelTiempo> servicio;

  private:
    TParametrosConexion Dueno() const; // the store's owner
};

// Checks (gtest expectations) that hold whatever happened to a run: no punch stored twice, no
// punch changed its id since `idPorClave` last saw it, no terminal mark cleared for a punch the
// store does not hold.
void ComprobarSinPerdidas(TInstalacion& ins, std::map<std::string, std::string>& idPorClave);
// Once runs have completed: every terminal punch stored once, cleared and accepted, and every
// answer of the service names a stored punch by its own id. Returns how many punches were
// answered more than once (sent again after a failure).
int ComprobarTodoEntregado(TInstalacion& ins);

// Waits for `pid` (killed or finished) and returns its exit code, or -signal.
int Esperar(pid_t pid);

} // namespace vts::test
