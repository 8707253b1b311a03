/*
 * Provides the stores the tests use. A template database is built once from the schema script, or
 * taken from the build tree, and each store is a fresh copy of it. For a store on the server, the
 * copy goes into the server's data folder under a name unique to the process, and the server's
 * administrator grants the program's user its rights. Servidor() reads the running server's
 * recorded settings once per process. TBaseDatosPrueba picks its path and credentials from its
 * type and, for a server store, deletes the copy when it is destroyed.
 */
#include "BaseDatosPrueba.h"

#include "AlmacenServidor.h"
#include "CamposEstado.h"
#include "CrearBaseDatos.h"
#include "General.h"

#include <QLocale>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace vts::test {
namespace {

// Under CTest a fixture set-up test has built it in the build tree (VTS_BUILD_DIR); a test program
// run on its own builds one on first use and removes it at exit.
std::filesystem::path Plantilla() {
    // With an error_code, is_regular_file reports a missing or unreadable path as false instead of
    // throwing, so the code falls back to building its own template.
    std::error_code ec;
    if (const char* build = std::getenv("VTS_BUILD_DIR")) {
        const auto ruta = std::filesystem::path(build) / "tests" / "plantilla" / "VelTiempoSync.gdb";
        if (std::filesystem::is_regular_file(ruta, ec)) return ruta;
    }
    // Function-local statics: the folder and the file are made at most once per process, however
    // many stores are copied.
    static const TCarpetaTemporal carpeta;
    static const std::filesystem::path propia = [] {
        const auto ruta = carpeta / "VelTiempoSync.gdb";
        // Built as SYSDBA with an empty password, the same credentials Conexion() uses for an
        // embedded store.
        CrearBaseDatos({ruta.string(), "SYSDBA", ""}, RutaScriptEsquema());
        return ruta;
    }();
    return propia;
}

} // namespace

void CopiarAlmacenNuevo(const std::filesystem::path& destino) {
    // copy_file with default options throws when `destino` already exists, so every destination
    // must be a new path.
    std::filesystem::copy_file(Plantilla(), destino);
}

std::string NombreTipoAlmacen(ETipoAlmacen tipo) {
    // Any value other than Servidor gives "Embebido"; these names label the parameterised test
    // instances.
    return tipo == ETipoAlmacen::Servidor ? "Servidor" : "Embebido";
}

std::string TServidorPrueba::Direccion(const std::filesystem::path& fichero) const {
    return "127.0.0.1/" + std::to_string(puerto) + ":" + fichero.string();
}

const TServidorPrueba& Servidor() {
    // The lambda runs on the first call only; if it throws, the static stays uninitialised and the
    // next call reads the file again.
    static const TServidorPrueba servidor = [] {
        // VTS_SERVIDOR_FB: the folder of a server started outside CTest (scripts/soak.sh).
        const char* build = std::getenv("VTS_BUILD_DIR");
        const char* propio = std::getenv("VTS_SERVIDOR_FB");
        // A non-empty VTS_SERVIDOR_FB gives <it>/estado; otherwise the path is <VTS_BUILD_DIR or
        // .>/tests/servidor-fb/estado.
        const std::filesystem::path estado =
            (propio && *propio ? std::filesystem::path(propio)
                               : std::filesystem::path(build ? build : ".") / "tests" / "servidor-fb") /
            "estado";
        std::ifstream in(estado);
        if (!in)
            throw std::runtime_error("no Firebird server runs for the tests (" + estado.string() +
                                     "): run them through CTest, whose fixture vts_servidor_fb starts one");
        std::map<std::string, std::string> v;
        // Each line is split at its first '=', so "CLAVE=a=b" stores "a=b"; lines without '=' are
        // skipped, and a repeated key keeps its last value.
        for (std::string linea; std::getline(in, linea);)
            if (const auto igual = linea.find('='); igual != std::string::npos)
                v[linea.substr(0, igual)] = linea.substr(igual + 1);
        TServidorPrueba s;
        // at() throws when a key is absent, and stoi throws when PUERTO is not a number, so a
        // partial state file fails here.
        s.puerto = std::stoi(v.at("PUERTO"));
        s.admin = v.at("ADMIN");
        s.claveAdmin = v.at("CLAVE_ADMIN");
        s.usuario = v.at("USUARIO");
        s.clave = v.at("CLAVE");
        s.datos = v.at("DATOS");
        return s;
    }();
    return servidor;
}

TBaseDatosPrueba::TBaseDatosPrueba(ETipoAlmacen tipo) : tipo_(tipo) {
    if (tipo_ == ETipoAlmacen::Embebido) {
        CopiarAlmacenNuevo(carpeta_ / "VelTiempoSync.gdb");
    } else {
        const TServidorPrueba& s = Servidor();
        // The pid separates processes and the counter separates stores within one process: pid
        // 4242's second store is VelTiempo-4242-2.gdb.
        static std::atomic<int> numero{0};
        ficheroServidor_ = s.datos / ("VelTiempoSync-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(++numero) + ".gdb");
        CopiarAlmacenNuevo(ficheroServidor_);
        // The store's owner gives the program's user its rights, as the administrator would.
        TdmPrincipal dueno;
        // Connects as the administrator to the server address of the new copy, not to the
        // program's own credentials.
        dueno.Conectar({s.Direccion(ficheroServidor_), s.admin, s.claveAdmin});
        ConcederPermisosPrograma(dueno, s.usuario);
        dueno.Desconectar();
    }
    // Set for both store types; the key file lives in carpeta_.
    dm_.FijarProtector(TProteccionSecretos(FicheroClave()));
}

TBaseDatosPrueba::~TBaseDatosPrueba() {
    // Disconnects before removing the file; the error_code keeps a failed removal from throwing
    // out of the destructor.
    dm_.Desconectar();
    // Empty for an embedded store, whose file sits inside carpeta_.
    if (!ficheroServidor_.empty()) {
        std::error_code ec;
        std::filesystem::remove(ficheroServidor_, ec);
    }
}

std::filesystem::path TBaseDatosPrueba::RutaBD() const {
    if (tipo_ == ETipoAlmacen::Servidor) return Servidor().Direccion(ficheroServidor_);
    return carpeta_ / "VelTiempoSync.gdb";
}

TParametrosConexion TBaseDatosPrueba::Conexion() const {
    // A server store is reached as the program's user from the state file; an embedded one as
    // SYSDBA with an empty password.
    if (tipo_ == ETipoAlmacen::Servidor) return {RutaBD().string(), Servidor().usuario, Servidor().clave};
    return {RutaBD().string(), "SYSDBA", ""};
}

void TBaseDatosPrueba::ConectarYAbrir() {
    dm_.Conectar(Conexion());
    InstalarCamposEstado(dm_, QLocale(QLocale::Spanish, QLocale::Spain));
    dm_.AbrirTablas();
}

int32_t TBaseDatosPrueba::CrearTerminal(const std::string& codigo, const std::string& activo) {
    int32_t id = dm_.SiguienteId("GEN_TERMINALES", 1);
    EjecutarSQL(dm_,
                "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
                "ID_TERMINAL) values (" +
                    std::to_string(id) + ", " + Entrecomillar(codigo) + ", " +
                    Entrecomillar("Terminal " + codigo) + ", " + Entrecomillar(activo) + ", 'ANVIZ', '0')");
    return id;
}

int32_t TBaseDatosPrueba::CrearTerminalIP(const std::string& codigo, int idDispositivo,
                                          const std::string& direccion) {
    // Created active, with ID_TERMINAL '0'; the update then sets the device number, IP connection
    // and address on that same row.
    const int32_t id = CrearTerminal(codigo, "S");
    EjecutarSQL(dm_, "update TERMINALES set ID_TERMINAL = " + Entrecomillar(std::to_string(idDispositivo)) +
                         ", TIPO_CONEXION = 'IP', DIRECCION_CONEXION = " + Entrecomillar(direccion) +
                         " where ID = " + std::to_string(id));
    return id;
}

void TBaseDatosPrueba::GuardarEmpresa() {
    GuardarConfiguracion(dm_, kURLBaseWS, "https://localhost/veltiempo/ws/");
    GuardarConfiguracion(dm_, kCompanyId, "EMP1");
    GuardarConfiguracion(dm_, kCompanyCtrl, "ctrl1");
}

} // namespace vts::test
