// Opening a store from the command line: a file that cannot be opened says which and why, the files
// the program makes beside a store follow the operator's umask outside the shared group layout, and
// the service's address is checked when it is saved.
#include "BaseDatosPrueba.h"
#include "DModPrincipal.h"
#include "General.h"
#include "Proceso.h"
#include "TestSupport.h"
#include "VersionEsquema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::TResultadoProceso;
namespace fs = std::filesystem;

namespace {

unsigned Modo(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A throw-away system user (only as root): a read-only file means nothing to root.
struct TUsuario {
    std::string nombre = "vtsapertura" + std::to_string(getpid());
    uid_t uid = 0;
    TUsuario() {
        if (geteuid() != 0 || std::system(("useradd --system --no-create-home --shell /usr/sbin/nologin " +
                                           nombre + " >/dev/null 2>&1")
                                              .c_str()) != 0)
            return;
        if (const passwd* p = getpwnam(nombre.c_str())) uid = p->pw_uid;
    }
    ~TUsuario() {
        if (uid != 0 && std::system(("userdel " + nombre + " >/dev/null 2>&1").c_str()) != 0) {
        }
    }
};

} // namespace

TEST(CliApertura, AStoreThatCannotBeOpenedSaysWhichFileAndWhy) {
    vts::test::TCarpetaTemporal carpeta;
    ASSERT_EQ(::chmod(carpeta.Ruta().c_str(), 0755), 0);
    TUsuario usuario;
    struct TCaso {
        const char* nombre;
        std::function<void(const fs::path&)> preparar;
        std::string causa;
        bool textoMotor; // the engine refused (its own text at --verbose), or the program did
    };
    const TCaso casos[] = {
        {"vacia", [](const fs::path& f) { std::ofstream{f}; }, "está vacío", true},
        {"aleatoria",
         [](const fs::path& f) {
             std::mt19937 azar(7);
             std::ofstream o(f, std::ios::binary);
             for (int i = 0; i < 64 * 1024; ++i)
                 o.put(static_cast<char>(azar()));
         },
         "no es una base de datos", true},
        {"cortada",
         [](const fs::path& f) {
             vts::test::CopiarAlmacenNuevo(f);
             fs::resize_file(f, 8192 * 3);
         },
         "dañado o incompleto", true},
        {"mas-reciente",
         [](const fs::path& f) {
             vts::test::CopiarAlmacenNuevo(f);
             vts::TdmPrincipal dm;
             dm.Conectar({f.string(), "SYSDBA", ""});
             vts::EjecutarSQL(dm, "create or alter view VERSION_ESQUEMA (VERSION) as select " +
                                      std::to_string(vts::VersionEsquemaPrograma() + 1) +
                                      " from rdb$database");
             dm.Desconectar();
         },
         "es de una versión más reciente del programa", false},
        {"solo-lectura",
         [](const fs::path& f) {
             vts::test::CopiarAlmacenNuevo(f);
             ::chmod(f.c_str(), 0444);
         },
         "no tiene permiso para leerla y escribirla", true},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const fs::path dir = carpeta / c.nombre;
        fs::create_directories(dir);
        const fs::path f = dir / "VelTiempoSync.gdb";
        c.preparar(f);
        std::vector<std::string> args{"--verbose", "--database", f.string(), "terminals"};
        std::string programa = "veltiemposync-cli";
        if (std::string(c.nombre) == "solo-lectura") {
            if (geteuid() == 0) {
                if (usuario.uid == 0) continue; // no user to be refused
                // The folder is the user's (the engine's lock files go there); the store is root's.
                ASSERT_EQ(::chown(dir.c_str(), usuario.uid, usuario.uid), 0);
                ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
                args.insert(args.begin(),
                            {"--reuid", std::to_string(usuario.uid), "--regid", std::to_string(usuario.uid),
                             "--clear-groups", "--", vts::test::ProgramaDeLaConstruccion(programa)});
                programa = "/usr/bin/setpriv";
            }
        }
        const auto antes = fs::file_size(f);
        const TResultadoProceso r = Ejecutar(programa, args);
        EXPECT_EQ(r.codigo, 1) << r.errores;
        EXPECT_EQ(r.errores.find("Error al conectar con la BD.") != std::string::npos, c.textoMotor)
            << r.errores;
        EXPECT_NE(r.errores.find("'" + f.string() + "'"), std::string::npos) << r.errores;
        EXPECT_NE(r.errores.find(c.causa), std::string::npos) << r.errores;
        EXPECT_EQ(r.errores.find("the engine refused") != std::string::npos, c.textoMotor) << r.errores;
        EXPECT_EQ(fs::file_size(f), antes); // nothing changed
    }
}

// Under a strict umask the store, the lock directory and the record beside the store stay the
// operator's own; in a set-group-ID folder (the package's layout) they are the group's whatever the
// umask.
TEST(CliApertura, FilesBesideTheStoreFollowTheUmaskOutsideTheSharedGroupLayout) {
    vts::test::TCarpetaTemporal carpeta;
    struct TCaso {
        const char* nombre;
        unsigned modoCarpeta;
        unsigned almacen, bloqueos, registro;
    };
    const TCaso casos[] = {
        {"propia", 0700, 0600, 0700, 0600},
        {"grupo", 02770, 0660, 02770, 0664},
    };
    const mode_t anterior = ::umask(077);
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const fs::path dir = carpeta / c.nombre;
        fs::create_directories(dir);
        ASSERT_EQ(::chmod(dir.c_str(), c.modoCarpeta), 0);
        const std::string bd = (dir / "VelTiempoSync.gdb").string();
        TResultadoProceso r = Ejecutar("veltiemposync-cli", {"init-db", bd});
        ASSERT_EQ(r.codigo, 0) << r.errores;
        r = Ejecutar("veltiemposync-cli", {"--database", bd, "terminals"});
        ASSERT_EQ(r.codigo, 0) << r.errores;
        EXPECT_EQ(Modo(bd), c.almacen);
        EXPECT_EQ(Modo(dir / "firebird-lock"), c.bloqueos);
        EXPECT_EQ(Modo(bd + ".bloqueos"), c.registro);
    }
    ::umask(anterior);
}

TEST(CliApertura, TheServiceAddressIsCheckedWhenSaved) {
    vts::test::TBaseDatosPrueba bd;
    const std::string ruta = bd.RutaBD().string();
    struct TCaso {
        const char* url;
        int codigo;
        const char* mensaje;
    };
    const TCaso casos[] = {
        {"http", 2, "falta el nombre del servidor"},
        {"HTTPS:x", 2, "falta '//'"},
        {"https://h.example:8443/ws/", 2, "puerto 443"},
        {"https://usuario:clave@h.example/ws/", 2, "usuario ni contraseña"},
        {"https://h.example/ws/?x=1", 2, "'?'"},
        {"https://ws.example.test/veltiempo/ws/", 0, ""},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.url);
        const TResultadoProceso r = Ejecutar(
            "veltiemposync-cli", {"--database", ruta, "settings", "set", "URL_VELTIEMPO_BASE_WS", c.url});
        EXPECT_EQ(r.codigo, c.codigo) << r.errores;
        EXPECT_NE(r.errores.find(c.mensaje), std::string::npos) << r.errores;
        if (c.codigo != 0) {
            EXPECT_EQ(r.errores.find("clave@"), std::string::npos) << "the address is not echoed";
        }
    }
    const TResultadoProceso r =
        Ejecutar("veltiemposync-cli", {"--database", ruta, "settings", "get", "URL_VELTIEMPO_BASE_WS"});
    EXPECT_EQ(r.salida, "https://ws.example.test/veltiempo/ws/\n");
    // The library refuses it too, whoever saves it.
    bd.dm().Conectar({ruta, "SYSDBA", ""});
    EXPECT_THROW(vts::GuardarConfiguracion(bd.dm(), vts::kURLBaseWS, "http"), std::invalid_argument);
}
