// veltiemposync-cli: the synchroniser without a desktop, for scripts and servers.
#include "Arranque.h"
#include "Cli.h"
#include "Diagnostico.h"
#include "ErrorBD.h"
#include "LineaOrdenes.h"
#include "MotorEmbebido.h"
#include "TextoCli.h"

#include <QCoreApplication>
#include <QTranslator>

#include <iostream>

using namespace vts::cli;

int main(int argc, char** argv) {
    // Before the command table: its help texts are translated as they are made.
    QCoreApplication app(argc, argv);
    QTranslator traductor;
    InstalarTraduccion(traductor);
    TTablaComandos tabla;
    RegistrarComandosAlmacen(tabla);
    RegistrarComandosTerminal(tabla);
    RegistrarComandosServicio(tabla);
    RegistrarComandosSincronizacion(tabla);
    RegistrarComandosEstado(tabla);
    RegistrarComandoSql(tabla);
    RegistrarComandoUsuarioBD(tabla);
    RegistrarComandosCopias(tabla);

    TLineaOrdenes linea(tabla);
    int estado = kOk;
    const auto orden = linea.Leer(argc, argv, estado);
    if (!orden) return estado;
    if (orden->detallado) vts::diag::FijarNivelMinimo(vts::diag::ENivel::Depuracion);
    if (!orden->directorioAjustes.empty())
        vts::TAjustesImplementador::FijarDirectorioConfiguracion(orden->directorioAjustes);
    // Settings of an installation this user may not read: say why before anything is opened.
    if (const auto ajustes = vts::ProblemaAjustes(vts::TAjustesImplementador::RutaPorDefecto()); !ajustes) {
        std::cerr << ajustes.Error() << std::endl;
        return kFallo;
    }
    const TComando& elegido = *orden->comando;
    const std::string& rutaBD = orden->rutaBaseDatos;
    // The engine reads its environment once, at the first connection of the process (init-db's too).
    auto ajustes = vts::TAjustesImplementador::LeerSinClave(vts::TAjustesImplementador::RutaPorDefecto());
    const std::filesystem::path almacen =
        rutaBD.empty() ? vts::TArranque::RutaAlmacen(ajustes) : std::filesystem::path(rutaBD);
    // A store on a server holds its run lock itself: taking it needs the database password.
    if (vts::EsAlmacenRemoto(almacen.string()))
        ajustes = vts::TAjustesImplementador::Leer(vts::TAjustesImplementador::RutaPorDefecto(),
                                                   vts::TProteccionSecretos());
    // Commands that talk to terminals or the service never overlap a run of another process.
    vts::TBloqueoEjecuciones ejecucion(almacen);
    try {
        vts::PrepararMotor(ajustes, almacen);
        for (const char* c : {"sync", "download", "download-all", "resend"})
            if (elegido.nombre == c) TomarBloqueoEjecuciones(ejecucion);
        // A store named by the settings is the one every command uses (init-db without FILE too).
        TContexto ctx(rutaBD.empty() && ajustes.rutaBaseDatos.empty() ? std::string() : almacen.string());
        return elegido.ejecutar(ctx, orden->argumentos);
    } catch (const TErrorUso& e) {
        ImprimirErrorUso(elegido, e.what());
        return kUso;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return kFallo;
    }
}
