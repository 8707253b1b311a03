#include "ConfiguracionEmpresa.h"

#include "Diagnostico.h"
#include "Periodo.h"

#include "General.h"
#include "Mensajes.h"
#include "XML.h"

#include <charconv>

namespace vts {
namespace {

constexpr const char* kFaltaCodigo = "Debe indicar el código de empresa";
constexpr const char* kFaltaControl = "Debe indicar el código de control de la empresa";
constexpr const char* kErrorEmpresa = "Ha habido un error al obtener los datos de la empresa: ";
constexpr const char* kErrorObtenerEmpresa = "Error al obtener los datos de la empresa en VelTiempo";
constexpr const char* kConexionCorrecta = "Conexión establecida correctamente.\rEmpresa: ";

bool CodigosIndicados(Interaccion& ui, const std::string& codEmpresa, const std::string& ctrlEmpresa) {
    if (codEmpresa.empty()) {
        ui.Mensaje(kFaltaCodigo);
        return false;
    }
    if (ctrlEmpresa.empty()) {
        ui.Mensaje(kFaltaControl);
        return false;
    }
    return true;
}

// The wait cursor for the exchange; ended before the outcome's message box, whose own cursor the
// operator needs, and by the destructor on any other way out.
class CursorEsperaActivo {
  public:
    explicit CursorEsperaActivo(Interaccion& ui) : ui_(ui) { ui_.CursorEspera(true); }
    ~CursorEsperaActivo() { Terminar(); }
    CursorEsperaActivo(const CursorEsperaActivo&) = delete;
    CursorEsperaActivo& operator=(const CursorEsperaActivo&) = delete;
    void Terminar() {
        if (activo_) ui_.CursorEspera(false);
        activo_ = false;
    }

  private:
    Interaccion& ui_;
    bool activo_ = true;
};

} // namespace

bool GuardarConfiguracionGeneral(TdmPrincipal& dm, Interaccion& ui, TValoresProceso& valores,
                                 const std::string& textoPeriodo, const std::string& codEmpresa,
                                 const std::string& ctrlEmpresa) {
    if (!CodigosIndicados(ui, codEmpresa, ctrlEmpresa)) return false;
    valores.PeriodoActualizacion = LeerPeriodo(textoPeriodo).value_or(kPeriodoPorDefecto);
    GuardarConfiguracion(dm, kPeriodoActualizacion, std::to_string(valores.PeriodoActualizacion));
    valores.CompanyId = codEmpresa;
    GuardarConfiguracion(dm, kCompanyId, codEmpresa);
    GuardarConfiguracion(dm, kCompanyCtrl, ctrlEmpresa);
    valores.CompanyCtrl = ctrlEmpresa;
    valores.ErrorCompanyCtrl.clear(); // stored again under a key that opens it
    return true;
}

std::optional<std::string> ProbarConexionEmpresa(Interaccion& ui, const TValoresProceso& valores,
                                                 const ws::OpcionesTransporte& transporte,
                                                 const std::string& codEmpresa,
                                                 const std::string& ctrlEmpresa) {
    if (!CodigosIndicados(ui, codEmpresa, ctrlEmpresa)) return std::nullopt;
    CursorEsperaActivo espera(ui);
    std::optional<std::string> nombre;
    std::string mensaje;
    std::string detalle; // the operator's words for a failed exchange
    try {
        // A failed exchange gives an empty text, which fails to parse below like a broken answer.
        const ws::RespuestaHTTP respuesta =
            ws::EnviarPeticionHTTP(valores.URLBaseWS + std::string(ws::FicheroGetCompany),
                                   ws::PeticionGetCompany(codEmpresa, ctrlEmpresa), transporte);
        if (!respuesta.Correcta()) diag::Aviso("getCompany", respuesta.fallo);
        detalle = ws::TextoFalloOperador(respuesta);
        const ws::DocumentoXML documento = ws::CargarDocumentoXML(respuesta.CuerpoOVacio());
        const ws::EstadoRespuesta estado = ws::LeerEstadoRespuesta(documento, "getCompanyResult");
        if (estado.correcto) {
            nombre = ws::ValorNodoXML(ws::BuscarNodoXML(documento, "/getCompanyResult/result"), "name");
            mensaje = kConexionCorrecta + *nombre;
        } else {
            mensaje = kErrorEmpresa + estado.mensajeError;
        }
    } catch (const std::exception& e) {
        diag::Error("getCompany", std::string("company data not obtained: ") + e.what());
        mensaje = detalle.empty() ? std::string(kErrorObtenerEmpresa)
                                  : std::string(kErrorObtenerEmpresa) + ".\n" + detalle;
    }
    espera.Terminar();
    ui.Mensaje(mensaje);
    return nombre;
}

} // namespace vts
