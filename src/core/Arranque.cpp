#include "Arranque.h"

#include "AjustesImplementador.h"
#include "CamposEstado.h"
#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "General.h"
#include "Interaccion.h"
#include "RutaAplicacion.h"

#include <charconv>

namespace vts {

bool TArranque::Iniciar(TdmPrincipal& dm, Interaccion& ui, const TAjustesImplementador& ajustes,
                        TValoresProceso& valores, std::filesystem::path ruta) {
    valores.RutaAplicacion = RutaAplicacion();
    if (ruta.empty()) ruta = valores.RutaAplicacion + kNombreBaseDatos;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ruta, ec)) {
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
        InstalarCamposEstado(dm);
        dm.AbrirTablas();
    } catch (const ErrorBD&) {
        // Connected, but the file is not this program's store (or it is damaged).
        dm.Desconectar();
        ui.MensajeError("Error al conectar con la BD.\nEl fichero no es una base de datos de VelTiempoSync o "
                        "está dañado.");
        return false;
    }
    return true;
}

int64_t TArranque::LeerPeriodoActualizacion(TdmPrincipal& dm, TValoresProceso& valores) {
    std::string valor = LeerConfiguracion(dm, kPeriodoActualizacion, "5");
    if (valor.empty()) {
        valor = "5";
        GuardarConfiguracion(dm, kPeriodoActualizacion, "5");
    }
    int32_t periodo = 0;
    auto [fin, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), periodo);
    if (ec != std::errc() || fin != valor.data() + valor.size()) periodo = 5;
    valores.PeriodoActualizacion = periodo;
    return static_cast<int64_t>(periodo) * 60 * 1000;
}

} // namespace vts
