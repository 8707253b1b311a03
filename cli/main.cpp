// veltiemposync-cli: the synchroniser without a desktop, for scripts and servers.
#include "Cli.h"
#include "Diagnostico.h"
#include "ErrorBD.h"
#include "MotorEmbebido.h"
#include "TextoCli.h"

#include <QCoreApplication>
#include <QTranslator>

#include <algorithm>
#include <iostream>

using namespace vts::cli;

namespace {

void Ayuda(const TablaComandos& tabla) {
    std::cout << Cli::Tr("Uso: veltiemposync-cli [--config DIR] [--database FICHERO] [--verbose] ORDEN "
                         "[ARGUMENTOS]\n\n"
                         "El fichero de ajustes VelTiempoSync.ini se lee de DIR, si no de "
                         "$VELTIEMPOSYNC_CONFIG, si no\n"
                         "junto a este programa. La base de datos es --database FICHERO, si no la que "
                         "nombra su BaseDatos/Ruta,\n"
                         "si no VelTiempoSync.gdb junto a este programa.\n"
                         "Cada ejecución escribe una línea por terminal en stderr; --verbose añade cada "
                         "paso de los\n"
                         "intercambios con el servicio.\n"
                         "Estado de salida: 0 correcto, 1 la operación ha fallado (mensaje en stderr), 2 "
                         "error de uso.\n\n"
                         "Órdenes:")
              << "\n";
    for (const auto& c : tabla)
        std::cout << "  " << c.nombre << " " << c.uso << "\n";
    std::cout << "\n" << Cli::Tr("La ayuda de una orden: 'veltiemposync-cli ORDEN --help'.") << std::endl;
}

// The commands of a group ("terminal", "settings") when only the group's name was given.
bool AyudaGrupo(const TablaComandos& tabla, const std::string& grupo) {
    bool alguno = false;
    for (const auto& c : tabla) {
        if (c.nombre.rfind(grupo + " ", 0) != 0) continue;
        if (!alguno)
            std::cout << Cli::Tr("Uso: veltiemposync-cli [--config DIR] [--database FICHERO] %1 "
                                 "SUBORDEN ...",
                                 grupo)
                      << "\n\n";
        std::cout << "  " << c.nombre << " " << c.uso << "\n      " << c.ayuda << "\n";
        alguno = true;
    }
    return alguno;
}

} // namespace

int main(int argc, char** argv) {
    // Before the command table: its usage and help texts are translated as they are made.
    QCoreApplication app(argc, argv);
    QTranslator traductor;
    InstalarTraduccion(traductor);
    TablaComandos tabla;
    RegistrarComandosAlmacen(tabla);
    RegistrarComandosTerminal(tabla);
    RegistrarComandosServicio(tabla);
    RegistrarComandosSincronizacion(tabla);
    RegistrarComandosEstado(tabla);
    RegistrarComandoSql(tabla);

    std::vector<std::string> args(argv + 1, argv + argc);
    std::string rutaBD;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            Ayuda(tabla);
            return kOk;
        }
        if (args[i] == "--verbose") {
            vts::diag::FijarNivelMinimo(vts::diag::Nivel::Depuracion);
        } else if (args[i] == "--database" && i + 1 < args.size()) {
            rutaBD = args[++i];
        } else if (args[i].rfind("--database=", 0) == 0) {
            rutaBD = args[i].substr(11);
        } else if (args[i] == "--config" && i + 1 < args.size()) {
            vts::TAjustesImplementador::FijarDirectorioConfiguracion(args[++i]);
        } else if (args[i].rfind("--config=", 0) == 0) {
            vts::TAjustesImplementador::FijarDirectorioConfiguracion(args[i].substr(9));
        } else {
            std::cerr << Cli::Tr("veltiemposync-cli: opción desconocida o incompleta %1", args[i]) << "\n";
            return kUso;
        }
    }
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    if (args.empty()) {
        Ayuda(tabla);
        return kUso;
    }

    // The longest command name that the arguments start with ("settings get" before "settings").
    const Comando* elegido = nullptr;
    std::size_t palabras = 0;
    for (const auto& c : tabla) {
        std::vector<std::string> partes;
        for (std::size_t p = 0, q; p <= c.nombre.size(); p = q + 1) {
            q = c.nombre.find(' ', p);
            if (q == std::string::npos) q = c.nombre.size();
            partes.push_back(c.nombre.substr(p, q - p));
        }
        if (partes.size() <= args.size() && std::equal(partes.begin(), partes.end(), args.begin()) &&
            partes.size() > palabras) {
            elegido = &c;
            palabras = partes.size();
        }
    }
    if (!elegido && std::find(args.begin(), args.end(), "--help") != args.end() && AyudaGrupo(tabla, args[0]))
        return kOk;
    if (!elegido) {
        std::cerr << Cli::Tr("veltiemposync-cli: orden desconocida '%1'", args[0]) << "\n";
        return kUso;
    }
    std::vector<std::string> resto(args.begin() + static_cast<std::ptrdiff_t>(palabras), args.end());
    if (std::find(resto.begin(), resto.end(), "--help") != resto.end()) {
        std::cout << Cli::Tr("Uso: veltiemposync-cli [--config DIR] [--database FICHERO] %1 %2",
                             elegido->nombre, elegido->uso)
                  << "\n\n"
                  << elegido->ayuda << std::endl;
        return kOk;
    }
    // The engine reads its environment once, at the first connection of the process (init-db's too).
    const auto ajustes =
        vts::TAjustesImplementador::LeerSinClave(vts::TAjustesImplementador::RutaPorDefecto());
    const std::filesystem::path almacen =
        rutaBD.empty() ? vts::TArranque::RutaAlmacen(ajustes) : std::filesystem::path(rutaBD);
    // Commands that talk to terminals or the service never overlap a run of another process.
    vts::TBloqueoEjecuciones ejecucion(almacen);
    try {
        vts::PrepararMotor(ajustes, almacen);
        for (const char* c : {"sync", "download", "download-all", "resend"})
            if (elegido->nombre == c) TomarBloqueoEjecuciones(ejecucion);
        // A store named by the settings is the one every command uses (init-db without FILE too).
        Contexto ctx(rutaBD.empty() && ajustes.rutaBaseDatos.empty() ? std::string() : almacen.string());
        return elegido->ejecutar(ctx, resto);
    } catch (const ErrorUso& e) {
        std::cerr << "veltiemposync-cli " << elegido->nombre << ": " << e.what() << "\n"
                  << Cli::Tr("Uso: veltiemposync-cli %1 %2", elegido->nombre, elegido->uso) << std::endl;
        return kUso;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return kFallo;
    }
}
