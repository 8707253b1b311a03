#include "Arranque.h"

#include "AjustesImplementador.h"
#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "General.h"
#include "Interaccion.h"
#include "MotorEmbebido.h"
#include "Periodo.h"
#include "RutaAplicacion.h"
#include "VersionEsquema.h"

namespace vts {

bool TArranque::Iniciar(TdmPrincipal& dm, Interaccion& ui, const TAjustesImplementador& ajustes,
                        TValoresProceso& valores, std::filesystem::path ruta) {
    valores.RutaAplicacion = RutaAplicacion();
    if (ruta.empty()) ruta = RutaAlmacen(ajustes);
    valores.RutaBaseDatos = ruta.string();
    PrepararMotor(ajustes, ruta);
    std::error_code ec;
    if (!EsAlmacenRemoto(ruta.string()) && !std::filesystem::is_regular_file(ruta, ec)) {
        ui.Mensaje("No se encuentra la base de datos: '" + ruta.filename().string() + "'");
        return false;
    }
    try {
        dm.Conectar({ruta.string(), ajustes.usuarioBD, ajustes.claveBD});
    } catch (const ErrorBD& e) {
        std::string texto = "Error al conectar con la BD.";
        if (TdmPrincipal::EsBloqueoDeOtroProceso(e.what()))
            texto += "\nLa base de datos está abierta en otro proceso de VelTiempoSync.";
        ui.MensajeError(texto);
        return false;
    }
    const std::string noEsNuestra =
        "Error al conectar con la BD.\nEl fichero no es una base de datos de VelTiempoSync o está dañado.";
    int version = 0;
    try {
        version = LeerVersionEsquema(dm);
    } catch (const ErrorBD&) {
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
    } catch (const ErrorBD&) {
        // Connected, but the file is not this program's store (or it is damaged).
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
