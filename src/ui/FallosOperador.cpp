/*
 * Turns a caught exception into the text of an operator's box. Failures of the types written for
 * the operator are returned with their own text; any other is logged in full and replaced by a
 * translated sentence chosen by its type, followed by a line pointing to the log.
 */
#include "FallosOperador.h"

#include "BloqueoEjecuciones.h"
#include "Diagnostico.h"
#include "ErrorBD.h"
#include "MotorEmbebido.h"
#include "ProteccionSecretos.h"
#include "RepositorioTerminales.h"
#include "VersionEsquema.h"
#include "XML.h"

#include <QCoreApplication>

#include <new>

namespace vts::ui {

std::string MensajeFallo(const std::exception& fallo) {
    // Texts written for the operator.
    if (dynamic_cast<const TErrorMotor*>(&fallo) || dynamic_cast<const TErrorFicheroClave*>(&fallo) ||
        dynamic_cast<const TErrorBloqueoEjecuciones*>(&fallo) ||
        dynamic_cast<const TErrorConflictoTerminal*>(&fallo) ||
        dynamic_cast<const TErrorEsquemaMasReciente*>(&fallo))
        return fallo.what();

    // Logged before the text is chosen, so the English detail is kept whichever sentence the box
    // gets.
    diag::Error("ventana", std::string("shown to the operator in other words: ") + fallo.what());
    QString texto;
    if (const auto* bd = dynamic_cast<const TErrorBD*>(&fallo)) {
        // A store failure whose message EsConflictoActualizacion recognises asks the operator to
        // retry; any other store failure gets the generic read-or-save sentence.
        texto = EsConflictoActualizacion(bd->what())
                    ? QCoreApplication::translate(
                          "vts::ui::FallosOperador",
                          "Otro programa está cambiando esos mismos datos. Vuelva a intentarlo en unos "
                          "segundos.")
                    : QCoreApplication::translate("vts::ui::FallosOperador",
                                                  "No se ha podido leer o guardar en la base de datos.");
    } else if (dynamic_cast<const ws::TErrorXML*>(&fallo)) {
        texto = QCoreApplication::translate("vts::ui::FallosOperador",
                                            "La respuesta del servicio VelTiempo no se puede leer.");
    } else if (dynamic_cast<const std::bad_alloc*>(&fallo)) {
        texto = QCoreApplication::translate("vts::ui::FallosOperador",
                                            "No hay memoria suficiente para terminar la operación.");
    } else {
        texto = QCoreApplication::translate("vts::ui::FallosOperador", "Error inesperado.");
    }
    // Every replaced text ends with the same second line, after a newline.
    return (texto + QLatin1Char('\n') +
            QCoreApplication::translate("vts::ui::FallosOperador",
                                        "El detalle está en el registro de VelTiempoSync."))
        .toStdString();
}

} // namespace vts::ui
