#include "Arranque.h"

#include "AjustesImplementador.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "ErrorBD.h"
#include "General.h"
#include "Interaccion.h"
#include "MotorEmbebido.h"
#include "Periodo.h"
#include "RutaAplicacion.h"
#include "VersionEsquema.h"

#include <cerrno>
#include <unistd.h>

namespace vts {

std::string CausaFalloApertura(const std::filesystem::path& ruta, const std::string& textoMotor) {
    auto dice = [&textoMotor](const char* t) { return textoMotor.find(t) != std::string::npos; };
    if (!EsAlmacenRemoto(ruta.string())) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(ruta, ec) && std::filesystem::file_size(ruta, ec) == 0 && !ec)
            return "el fichero está vacío (0 bytes), no es una base de datos; restáurela de una copia";
        if (::access(ruta.c_str(), R_OK | W_OK) != 0 &&
            (errno == EROFS || errno == EACCES || errno == EPERM)) {
            if (errno == EROFS)
                return "está en un sistema de ficheros de sólo lectura y el programa necesita escribir en "
                       "ella";
            return "este usuario no tiene permiso para leerla y escribirla; use el usuario del servicio o "
                   "uno de "
                   "su grupo";
        }
    }
    if (dice("Read-only file system"))
        return "está en un sistema de ficheros de sólo lectura y el programa necesita escribir en ella";
    if (dice("Permission denied"))
        return "este usuario no tiene permiso para leerla y escribirla; use el usuario del servicio o uno de "
               "su "
               "grupo";
    if (dice("unsupported on-disk structure"))
        return "la creó una versión del motor de base de datos que este no admite";
    if (dice("not a valid database"))
        return "el fichero no es una base de datos (o su cabecera está dañada); compruebe la ruta o "
               "restáurela de "
               "una copia";
    if (dice("short read") || dice("wrong type") || dice("corrupt") || dice("checksum") ||
        dice("read\" operation") || dice("Error while trying to read"))
        return "el fichero está dañado o incompleto (¿copiado a medias?); restáurelo de una copia";
    if (dice("No such file")) return "no existe";
    return {};
}

bool TArranque::Iniciar(TdmPrincipal& dm, Interaccion& ui, const TAjustesImplementador& ajustes,
                        TValoresProceso& valores, std::filesystem::path ruta) {
    valores.RutaAplicacion = RutaAplicacion();
    if (ruta.empty()) ruta = RutaAlmacen(ajustes);
    valores.RutaBaseDatos = ruta.string();
    std::error_code ec;
    if (!EsAlmacenRemoto(ruta.string()) && !std::filesystem::is_regular_file(ruta, ec)) {
        ui.Mensaje("No se encuentra la base de datos: '" + ruta.filename().string() + "'");
        return false;
    }
    try {
        PrepararMotor(ajustes, ruta);
    } catch (const ErrorMotor& e) {
        ui.MensajeError(std::string("Error al conectar con la BD.\n") + e.what());
        return false;
    }
    try {
        dm.Conectar({ruta.string(), ajustes.usuarioBD, ajustes.claveBD});
    } catch (const ErrorBD& e) {
        diag::Depuracion("arranque", std::string("the engine refused ") + ruta.string() + ": " + e.what());
        std::string texto = "Error al conectar con la BD.";
        if (TdmPrincipal::EsBloqueoDeOtroProceso(e.what()))
            texto += "\nLa base de datos está abierta en otro proceso de VelTiempoSync.";
        else if (const std::string causa = CausaFalloApertura(ruta, e.what()); !causa.empty())
            texto += "\nNo se puede abrir la base de datos '" + ruta.string() + "': " + causa + ".";
        ui.MensajeError(texto);
        return false;
    }
    const std::string noEsNuestra = "Error al conectar con la BD.\nEl fichero '" + ruta.string() +
                                    "' no es una base de datos de VelTiempoSync o está dañado.";
    int version = 0;
    try {
        version = LeerVersionEsquema(dm);
    } catch (const ErrorBD& e) {
        diag::Error("arranque", "reading the schema version of " + ruta.string() + ": " + e.what());
        dm.Desconectar();
        ui.MensajeError(noEsNuestra);
        return false;
    }
    if (version > VersionEsquemaPrograma()) {
        dm.Desconectar();
        ui.MensajeError("La base de datos '" + ruta.string() +
                        "' es de una versión más reciente del programa (versión " + std::to_string(version) +
                        "); actualice VelTiempoSync.");
        return false;
    }
    try {
        ActualizarEsquema(dm);
    } catch (const std::exception& e) {
        dm.Desconectar();
        ui.MensajeError("No se pudo actualizar la base de datos '" + ruta.string() + "' a la versión " +
                        std::to_string(VersionEsquemaPrograma()) + "; no se ha modificado.\n" + e.what());
        return false;
    }
    try {
        valores.URLBaseWS = LeerConfiguracion(dm, kURLBaseWS, ajustes.URLBaseWSPorDefecto());
        LeerPeriodoActualizacion(dm, valores);
        valores.CompanyId = LeerConfiguracion(dm, kCompanyId, "");
        valores.CompanyCtrl.clear();
        valores.ErrorCompanyCtrl.clear();
        try {
            valores.CompanyCtrl = LeerConfiguracion(dm, kCompanyCtrl, "");
        } catch (const ErrorFicheroClave& e) {
            // The program still starts: downloads and the settings do not need the code.
            valores.ErrorCompanyCtrl = e.what();
        }
        dm.AbrirTablas();
    } catch (const ErrorBD& e) {
        // Connected, but the file is not this program's store (or it is damaged).
        diag::Error("arranque", "reading the settings and tables of " + ruta.string() + ": " + e.what());
        dm.Desconectar();
        ui.MensajeError(noEsNuestra);
        return false;
    }
    return true;
}

std::filesystem::path TArranque::RutaAlmacen(const TAjustesImplementador& ajustes) {
    if (ajustes.rutaBaseDatos.empty()) return DirectorioEjecutable() / kNombreBaseDatos;
    if (EsAlmacenRemoto(ajustes.rutaBaseDatos)) return ajustes.rutaBaseDatos;
    return TAjustesImplementador::DirectorioConfiguracion() /
           ajustes.rutaBaseDatos; // absolute stays absolute
}

int64_t TArranque::LeerPeriodoActualizacion(TdmPrincipal& dm, TValoresProceso& valores) {
    std::string valor = LeerConfiguracion(dm, kPeriodoActualizacion, kTextoPeriodoPorDefecto);
    if (valor.empty()) {
        valor = kTextoPeriodoPorDefecto;
        GuardarConfiguracion(dm, kPeriodoActualizacion, valor);
    }
    valores.PeriodoActualizacion = LeerPeriodo(valor).value_or(kPeriodoPorDefecto);
    return MilisegundosPeriodo(valores.PeriodoActualizacion);
}

} // namespace vts
