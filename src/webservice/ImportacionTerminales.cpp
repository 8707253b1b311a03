/*
 * Asks the operator whether to import, then stops the timer and posts a getTerminals request with
 * the stored company codes. It passes each listed terminal's code and name to
 * AnadirTerminalesServicio. AnadirTerminales runs inside ImportarTerminales' try block, so an
 * unreadable answer, a missing result element and a store error all end in the same processing
 * message. The counts it leaves in the result decide between the no-terminals message and the
 * summary.
 */
#include "ImportacionTerminales.h"

#include "AlSalir.h"
#include "Diagnostico.h"
#include "Mensajes.h"
#include "RepositorioTerminales.h"
#include "XML.h"

#include <optional>
#include <vector>

namespace vts {
namespace {

constexpr const char* kPregunta = "¿Quieres importar los terminales configurados en la web de VelTiempo?";
constexpr const char* kErrorObtener = "Ha habido un error al obtener los terminales: ";
constexpr const char* kErrorProcesar = "Error al procesar los terminales de VelTiempo";
constexpr const char* kSinTerminales =
    "No hay terminales configurados en VelTiempo. Antes de importarlos, debe "
    "configurarlos en la web de VelTiempo.";
constexpr const char* kResumen =
    "La importación de terminales se ha realizado correctamente:\nTerminales nuevos: ";
constexpr const char* kResumenExistentes = "\nTerminales modificados: ";
constexpr const char* kRecordatorio =
    "Debe configurar los terminales y activarlos para que envíen los marcajes a VelTiempo.";

// Reads the list and adds the missing terminals in one unit of work; throws on a missing result
// element or a database error, with nothing added. The terminal cursor then stands on the last row
// added.
void AnadirTerminales(TdmPrincipal& dm, const ws::TDocumentoXML& documento, TResultadoImportacion& r) {
    // A falsy list means the answer has no result element. It is thrown as an XML error, so it
    // reaches the caller's catch like an answer that fails to parse.
    const auto terminales = ws::ListaNodosXML(documento, "/getTerminalsResult/result/@terminal");
    if (!terminales) throw ws::TErrorXML("answer without a result element");
    std::vector<TTerminalServicio> lista;
    for (ws::TNodoXML terminal : *terminales)
        lista.push_back({ws::ValorNodoXML(terminal, "code"), ws::ValorNodoXML(terminal, "name")});
    TTablaCursor& tb = dm.tbTerminales;
    if (!tb.Activo()) tb.Abrir(); // the widths of its columns
    // The counts returned here are what ImportarTerminales tests later. Both zero means the
    // service listed no terminal that was added or matched.
    const TAltasTerminales altas = AnadirTerminalesServicio(dm, lista, kTipoTerminalImportado);
    r.nuevos = altas.nuevos;
    r.existentes = altas.existentes;
    // Refreshed after the additions so that the cursor holds the new rows before Localizar. An
    // ultimoId of 0 means no row was added, and the cursor stays where the refresh leaves it.
    tb.Refrescar();
    if (altas.ultimoId != 0) tb.Localizar(altas.ultimoId);
}

} // namespace

TResultadoImportacion ImportarTerminales(TdmPrincipal& dm, TInteraccion& ui, const TValoresProceso& valores,
                                         const ws::TOpcionesTransporte& transporte,
                                         TTemporizable& temporizador) {
    TResultadoImportacion r;
    // A No returns with estado still Cancelada, before the timer is stopped.
    if (!ui.Pregunta(kPregunta)) return r;
    temporizador.Detener();
    // Set up right after stopping, so that reanudar holds the restart for every return below,
    // including the one in the catch.
    TAlSalir reanudar([&temporizador] { temporizador.Reanudar(); });

    // Set before any attempt, so every early return below reports a failure. Only the last two
    // branches replace it.
    r.estado = TResultadoImportacion::EEstado::Fallida;
    if (!valores.ErrorCompanyCtrl.empty()) {
        // Never sent with an empty code in place of the stored one.
        diag::Error("getTerminals", valores.ErrorCompanyCtrl);
        ui.Mensaje(valores.ErrorCompanyCtrl);
        return r;
    }
    // An optional, because the refusal message may be empty and must still be told apart from a
    // success.
    std::optional<std::string> rechazo;
    std::string detalle; // the operator's words for a failed exchange
    try {
        // A failed exchange gives an empty text, which fails to parse below like a broken answer.
        const ws::TRespuestaHTTP respuesta = ws::EnviarPeticionHTTP(
            valores.URLBaseWS + std::string(ws::FicheroGetTerminals),
            ws::PeticionGetTerminals(valores.CompanyId, valores.CompanyCtrl), transporte);
        if (!respuesta.Correcta()) diag::Aviso("getTerminals", respuesta.TextoFallo());
        // Taken before parsing, so that the catch can add the operator's words. After a correct
        // exchange it is empty, and only kErrorProcesar is shown.
        detalle = ws::TextoFalloOperador(respuesta);
        const ws::TDocumentoXML documento = ws::CargarDocumentoXML(respuesta.Cuerpo());
        const ws::TEstadoRespuesta estado = ws::LeerEstadoRespuesta(documento, "getTerminalsResult");
        if (estado.correcto) {
            AnadirTerminales(dm, documento, r);
        } else {
            rechazo = estado.mensajeError;
        }
    } catch (const std::exception& e) {
        diag::Error("getTerminals", std::string("terminal list not processed: ") + e.what());
        ui.Mensaje(detalle.empty() ? std::string(kErrorProcesar)
                                   : std::string(kErrorProcesar) + ".\n" + detalle);
        return r;
    }
    if (rechazo) {
        // Shown outside the try: a refusal is the service's own answer, not a processing error.
        ui.Mensaje(kErrorObtener + *rechazo);
        return r;
    }

    // Both counts zero: the list added nothing and matched no stored terminal.
    if (r.nuevos == 0 && r.existentes == 0) {
        r.estado = TResultadoImportacion::EEstado::SinTerminales;
        ui.Mensaje(kSinTerminales);
        return r;
    }
    r.estado = TResultadoImportacion::EEstado::Hecha;
    // For example, 3 new and 2 existing show "Terminales nuevos: 3" and "Terminales modificados:
    // 2" on two lines. The reminder follows because new rows still need configuring.
    ui.Mensaje(kResumen + std::to_string(r.nuevos) + kResumenExistentes + std::to_string(r.existentes));
    if (r.nuevos > 0) ui.Mensaje(kRecordatorio);
    return r;
}

} // namespace vts
