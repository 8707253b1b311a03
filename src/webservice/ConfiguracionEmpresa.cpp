/*
 * Implements saving the company settings and testing the company codes against the service. Both
 * start with CodigosIndicados, which shows the message for an empty code and fails. Saving writes
 * the store first and then the run-time values. The test sends a getCompany request, parses the
 * answer and shows exactly one message, returning the company name only when the service accepted
 * the codes.
 */
#include "ConfiguracionEmpresa.h"

#include "AjustesEmpresa.h"
#include "AlSalir.h"
#include "Diagnostico.h"
#include "Periodo.h"

#include "Mensajes.h"
#include "XML.h"

#include <charconv>

namespace vts {
namespace {

constexpr const char* kFaltaCodigo = "Debe indicar el código de empresa";
constexpr const char* kFaltaControl = "Debe indicar el código de control de la empresa";
constexpr const char* kErrorEmpresa = "Ha habido un error al obtener los datos de la empresa: ";
constexpr const char* kErrorObtenerEmpresa = "Error al obtener los datos de la empresa en VelTiempo";
constexpr const char* kConexionCorrecta = "Conexión establecida correctamente.\nEmpresa: ";

TResultado<void> CodigosIndicados(TInteraccion& ui, const std::string& codEmpresa,
                                  const std::string& ctrlEmpresa) {
    // The company code is checked first, so with both empty only its message is shown.
    const char* falta = codEmpresa.empty() ? kFaltaCodigo : ctrlEmpresa.empty() ? kFaltaControl : nullptr;
    if (!falta) return {};
    ui.Mensaje(falta);
    return Fallo(falta);
}

} // namespace

TResultado<void> GuardarConfiguracionGeneral(TdmPrincipal& dm, TInteraccion& ui, TValoresProceso& valores,
                                             const std::string& textoPeriodo, const std::string& codEmpresa,
                                             const std::string& ctrlEmpresa) {
    if (auto codigos = CodigosIndicados(ui, codEmpresa, ctrlEmpresa); !codigos) return codigos;
    // A period text that does not parse takes kPeriodoPorDefecto instead of failing the save.
    const int periodo = LeerPeriodo(textoPeriodo).value_or(kPeriodoPorDefecto);
    // The run-time values change only once the store holds all three.
    GuardarAjustesEmpresa(dm, {periodo, codEmpresa, ctrlEmpresa});
    valores.PeriodoActualizacion = periodo;
    valores.CompanyId = codEmpresa;
    valores.CompanyCtrl = ctrlEmpresa;
    valores.ErrorCompanyCtrl.clear(); // stored again under a key that opens it
    return {};
}

TResultado<std::string> ProbarConexionEmpresa(TInteraccion& ui, const TValoresProceso& valores,
                                              const ws::TOpcionesTransporte& transporte,
                                              const std::string& codEmpresa, const std::string& ctrlEmpresa) {
    // Converted to the string result type; its message has already been shown.
    if (auto codigos = CodigosIndicados(ui, codEmpresa, ctrlEmpresa); !codigos) return Fallo(codigos.Error());
    // The wait cursor for the exchange; ended before the outcome's message box, whose own cursor
    // the operator needs, and on any other way out.
    ui.CursorEspera(true);
    TAlSalir espera([&ui] { ui.CursorEspera(false); });
    // Set only for an accepted answer; whether it is set decides success at the end.
    std::optional<std::string> nombre;
    std::string mensaje;
    std::string detalle; // the operator's words for a failed exchange
    try {
        // A failed exchange gives an empty text, which fails to parse below like a broken answer.
        const ws::TRespuestaHTTP respuesta =
            ws::EnviarPeticionHTTP(valores.URLBaseWS + std::string(ws::FicheroGetCompany),
                                   ws::PeticionGetCompany(codEmpresa, ctrlEmpresa), transporte);
        if (!respuesta.Correcta()) diag::Aviso("getCompany", respuesta.TextoFallo());
        // Taken before parsing, so the catch below can add the operator's words when the body
        // fails to parse.
        detalle = ws::TextoFalloOperador(respuesta);
        const ws::TDocumentoXML documento = ws::CargarDocumentoXML(respuesta.Cuerpo());
        const ws::TEstadoRespuesta estado = ws::LeerEstadoRespuesta(documento, "getCompanyResult");
        if (estado.correcto) {
            // The name may be empty and still counts as a success.
            nombre = ws::ValorNodoXML(ws::BuscarNodoXML(documento, "/getCompanyResult/result"), "name");
            mensaje = kConexionCorrecta + *nombre;
        } else {
            mensaje = kErrorEmpresa + estado.mensajeError;
        }
    } catch (const std::exception& e) {
        diag::Error("getCompany", std::string("company data not obtained: ") + e.what());
        // When detalle is empty only the fixed text is shown; otherwise detalle follows it after a
        // period and a line break.
        mensaje = detalle.empty() ? std::string(kErrorObtenerEmpresa)
                                  : std::string(kErrorObtenerEmpresa) + ".\n" + detalle;
    }
    // Cancelled so the guard does not end the wait cursor a second time after the message box.
    espera.Cancelar();
    ui.CursorEspera(false);
    ui.Mensaje(mensaje);
    // A rejection or an exception leaves nombre unset, and the shown message becomes the failure
    // text.
    if (!nombre) return Fallo(mensaje);
    return *nombre;
}

} // namespace vts
