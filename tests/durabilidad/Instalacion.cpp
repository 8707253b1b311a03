/*
 * Builds a throw-away installation for tests: the constructor copies the CLI and the schema into
 * the test folder, starts the service simulator, writes the CLI's ini to point at it, then uses
 * the CLI to create the store, set the company settings and add one terminal aimed at the
 * emulator. Cli and Lanzar run that copy against `bd`, waiting or forked; Almacen and Sql open the
 * store directly as its owner. The check functions match store rows, emulator marks and simulator
 * records by the person-and-time key.
 */
#include "Instalacion.h"

#include "DModPrincipal.h"
#include "General.h"
#include "protocol/RegistroAnviz.h"

#include <soci/soci.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vts::test {

// Keeps the text before the first ';' and after the last one, dropping the middle field: "P;T;F"
// gives "P;F".
std::string Clave(const anviz::TRegistroAnviz& r) {
    const std::string linea = anviz::LineaMarcaje(r); // person;type;yyyy-mm-dd hh:nn:ss
    return linea.substr(0, linea.find(';')) + ";" + linea.substr(linea.rfind(';') + 1);
}

namespace {

// An empty path means an embedded store; the destructor relies on that. The name joins the pid and
// a per-process counter, so neither two installations in one process nor parallel test processes
// share a server file.
std::filesystem::path FicheroServidor(ETipoAlmacen tipo) {
    if (tipo != ETipoAlmacen::Servidor) return {};
    static std::atomic<int> numero{0};
    return Servidor().datos /
           ("instalacion-" + std::to_string(::getpid()) + "-" + std::to_string(++numero) + ".gdb");
}

} // namespace

// `bd` reads `carpeta` and `ficheroServidor`, so it depends on both being declared before it in
// the class.
TInstalacion::TInstalacion(anviz::TOpcionesEmulador terminal, std::filesystem::path carpetaAlmacen,
                           ETipoAlmacen tipo_)
    : tipo(tipo_), ficheroServidor(FicheroServidor(tipo_)),
      bd(tipo == ETipoAlmacen::Servidor
             ? Servidor().Direccion(ficheroServidor)
             : ((carpetaAlmacen.empty() ? carpeta.Ruta() : carpetaAlmacen) / "VelTiempoSync.gdb").string()),
      emulador(std::move(terminal)) {
    namespace fs = std::filesystem;
    // The CLI and the schema are taken from the directory of the running test binary; copy_file
    // throws if the target already exists.
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    fs::copy_file(bin / "veltiemposync-cli", RutaCli());
    fs::copy_file(bin / "VelTiempoSync.sql", carpeta / "VelTiempoSync.sql"); // the schema, for init-db

    sim::TConfigSimulador config;
    config.salidaCertificado = (carpeta / "sim.pem").string();
    config.ficheroMarcajes = (carpeta / "servicio-marcajes.txt").string();
    servicio = std::make_unique<sim::TSimuladorVelTiempo>(config);
    // The port returned here is what ConectarA maps localhost:443 onto, so the CLI reaches the
    // simulator under the certificate's host name.
    const int puerto = servicio->Iniciar();
    {
        std::ofstream ini(carpeta / "VelTiempoSync.ini");
        ini << "[ServicioWeb]\nFicheroCAExtra=" << config.salidaCertificado
            << "\nConectarA=localhost:443:127.0.0.1:"
            << puerto
            // The upload with several batches in flight: kills land between sends, answers and commits.
            << "\nLotesEnVuelo=3\n";
        // A store on a server has no lock folder of its own to follow: this machine's.
        if (tipo == ETipoAlmacen::Servidor)
            ini << "[Motor]\nDirectorioBloqueos=" << (carpeta / "bloqueos").string() << "\n";
    }

    // Any failed set-up command aborts the constructor, carrying the CLI's stderr.
    auto ok = [](const TResultadoProceso& r) {
        if (r.codigo != 0) throw std::runtime_error("CLI set-up failed: " + r.errores);
    };
    if (tipo == ETipoAlmacen::Servidor) {
        // As an office machine is set up: the program's user and its password (protected in the
        // settings), then the store created by the server's administrator, who grants that user.
        const auto& s = Servidor();
        ok(Ejecutar(RutaCli(), {"db-user", s.usuario}, s.clave + "\n"));
        // The admin credentials live only until the end of this block, so only init-db runs as the
        // administrator; db-user runs earlier without them.
        const TVariableEntorno usuario("ISC_USER", s.admin.c_str());
        const TVariableEntorno clave("ISC_PASSWORD", s.claveAdmin.c_str());
        ok(Ejecutar(RutaCli(), {"init-db", bd}));
    } else {
        ok(Ejecutar(RutaCli(), {"init-db", bd}));
    }
    ok(Cli({"settings", "set", "URL_VELTIEMPO_BASE_WS", "https://localhost/veltiempo/ws/"}));
    ok(Cli({"settings", "set", "companyId", "EMP1"}));
    // The value "-" makes the CLI read it from stdin, here "ctrl1".
    ok(Ejecutar(RutaCli(), {"--database", bd, "settings", "set", "companyCtrl", "-"}, "ctrl1\n"));
    Sql("insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
        "ID_TERMINAL, "
        "TIPO_CONEXION, DIRECCION_CONEXION) values (1, 'T1', 'Entrada', 'S', 'ANVIZ', '1', 'IP', "
        "'127.0.0.1:" +
        std::to_string(emulador->Puerto()) + "')");
}

// The server file is removed with an error_code, so a missing file does not throw from the
// destructor.
TInstalacion::~TInstalacion() {
    if (servicio) servicio->Detener();
    if (!ficheroServidor.empty()) {
        std::error_code ec;
        std::filesystem::remove(ficheroServidor, ec);
    }
}

TParametrosConexion TInstalacion::Dueno() const {
    if (tipo == ETipoAlmacen::Servidor) return {bd, Servidor().admin, Servidor().claveAdmin};
    // An embedded store is opened as SYSDBA with an empty password.
    return {bd, "SYSDBA", ""};
}

TResultadoProceso TInstalacion::Cli(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--database", bd});
    return Ejecutar(RutaCli(), args);
}

// The caller must reap the returned pid, for example with Esperar. Each launch appends to the same
// lanzado.out and lanzado.err files, so output from successive launches accumulates.
pid_t TInstalacion::Lanzar(std::vector<std::string> args) const {
    args.insert(args.begin(), {RutaCli(), "--database", bd});
    const std::string salida = (carpeta / "lanzado.out").string(),
                      errores = (carpeta / "lanzado.err").string();
    // argv points into `args`' own buffers, which must outlive execv; the vector is built before
    // fork so the child only redirects and execs.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int nulo = open("/dev/null", O_RDONLY);
        const int out = open(salida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int err = open(errores.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(nulo, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
}

std::vector<TFilaMarcajeGuardada> TInstalacion::Almacen() const {
    TdmPrincipal dm;
    dm.Conectar(Dueno());
    std::vector<TFilaMarcajeGuardada> filas;
    {
        // Every column is read as text; FECHA_HORA is cut to 19 characters to match the key form,
        // and NULLs become "", so an unsent row has an empty `enviado`. The rowset's scope ends
        // before Desconectar.
        soci::rowset<soci::row> rs = dm.Sesion().prepare
                                     << "select cast(ID as varchar(20)), PERSON_ID, "
                                        "substring(cast(FECHA_HORA as varchar(30)) from 1 for 19), "
                                        "coalesce(cast(FECHA_HORA_ENVIADO as varchar(30)), ''), "
                                        "coalesce(MENSAJE_ERROR_ENVIO, '') from MARCAJES order by ID";
        for (const auto& r : rs)
            filas.push_back({r.get<std::string>(0), r.get<std::string>(1), r.get<std::string>(2),
                             r.get<std::string>(3), r.get<std::string>(4)});
    }
    dm.Desconectar();
    return filas;
}

void TInstalacion::Sql(const std::string& sentencia) const {
    TdmPrincipal dm;
    dm.Conectar(Dueno());
    EjecutarSQL(dm, sentencia);
    dm.Desconectar();
}

void ComprobarSinPerdidas(TInstalacion& ins, std::map<std::string, std::string>& idPorClave) {
    std::set<std::string> guardados;
    for (const auto& f : ins.Almacen()) {
        const std::string clave = f.persona + ";" + f.fechaHora;
        EXPECT_TRUE(guardados.insert(clave).second) << "stored twice: " << clave;
        // emplace keeps the first id seen across calls, so a later call flags a punch whose id
        // changed.
        auto [it, nuevo] = idPorClave.emplace(clave, f.id);
        EXPECT_EQ(it->second, f.id) << "the punch " << clave << " changed its id";
    }
    for (const auto& m : ins.emulador->Marcajes()) {
        // Only cleared marks are checked: a punch still marked new may not be stored yet.
        if (!m.nuevo) {
            EXPECT_TRUE(guardados.count(Clave(m.registro)))
                << "mark cleared, punch not stored: " << Clave(m.registro);
        }
    }
}

int ComprobarTodoEntregado(TInstalacion& ins) {
    const auto filas = ins.Almacen();
    const auto terminal = ins.emulador->Marcajes();
    EXPECT_EQ(filas.size(), terminal.size());
    for (const auto& m : terminal)
        EXPECT_FALSE(m.nuevo) << "still new: " << Clave(m.registro);
    std::map<std::string, const TFilaMarcajeGuardada*> porId;
    for (const auto& f : filas) {
        EXPECT_NE(f.enviado, "") << "not sent: " << f.id;
        EXPECT_EQ(f.mensaje, "OK") << f.id;
        // These pointers stay valid because `filas` is not modified afterwards.
        porId[f.id] = &f;
    }
    std::set<std::string> respondidos;
    int repetidos = 0;
    for (const auto& m : ins.servicio->Marcajes()) {
        auto it = porId.find(m.id);
        if (it == porId.end()) {
            ADD_FAILURE() << "the service saw an id the store does not have: " << m.id;
            continue;
        }
        EXPECT_EQ(m.personId, it->second->persona) << "id " << m.id << " was sent for another punch";
        // Counts service records whose id was already answered; the size check below then requires
        // every stored row to be answered at least once.
        repetidos += !respondidos.insert(m.id).second;
    }
    EXPECT_EQ(respondidos.size(), filas.size());
    return repetidos;
}

int Esperar(pid_t pid) {
    int estado = 0;
    // -1000 stands for a failed waitpid; a signal is negated, so SIGKILL gives -9.
    if (waitpid(pid, &estado, 0) != pid) return -1000;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
}

} // namespace vts::test
