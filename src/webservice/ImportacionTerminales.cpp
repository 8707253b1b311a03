#include "ImportacionTerminales.h"

#include "Diagnostico.h"
#include "General.h"
#include "Mensajes.h"
#include "TextoUtf8.h"
#include "XML.h"

#include <optional>

namespace vts {
namespace {

constexpr const char* kPregunta = "¿Quieres importar los terminales configurados en la web de VelTiempo?";
constexpr const char* kErrorObtener = "Ha habido un error al obtener los terminales: ";
constexpr const char* kErrorProcesar = "Error al procesar los terminales de VelTiempo";
constexpr const char* kSinTerminales =
    "No hay terminales configurados en VelTiempo. Antes de importarlos, debe "
    "configurarlos en la web de VelTiempo.";
constexpr const char* kResumen =
    "La importación de terminales se ha realizado correctamente:\rTerminales nuevos: ";
constexpr const char* kResumenExistentes = "\rTerminales modificados: ";
constexpr const char* kRecordatorio =
    "Debe configurar los terminales y activarlos para que envíen los marcajes a VelTiempo.";

class ReanudarAlSalir {
  public:
    explicit ReanudarAlSalir(Temporizable& t) : t_(t) { t_.Detener(); }
    ~ReanudarAlSalir() { t_.Reanudar(); }
    ReanudarAlSalir(const ReanudarAlSalir&) = delete;
    ReanudarAlSalir& operator=(const ReanudarAlSalir&) = delete;

  private:
    Temporizable& t_;
};

std::size_t AnchoColumna(const TTablaCursor& tb, std::string_view columna) {
    for (const TCampo& c : tb.Campos())
        if (c.nombre == columna) return static_cast<std::size_t>(c.ancho);
    return 0;
}

// Walks the list and appends the missing terminals; throws on a missing result element or a
// database error, leaving the rows posted so far in place.
void AnadirTerminales(TdmPrincipal& dm, const ws::DocumentoXML& documento, TResultadoImportacion& r) {
    const auto terminales = ws::ListaNodosXML(documento, "/getTerminalsResult/result/@terminal");
    if (!terminales) throw ws::ErrorXML("answer without a result element");
    TTablaCursor& tb = dm.tbTerminales;
    // The code is stored cut to its column; looking it up cut too keeps a second import from adding
    // an over-long code again.
    const std::size_t ancho = AnchoColumna(tb, "COD_TERMINAL_VELTIEMPO");
    for (ws::NodoXML terminal : *terminales) {
        std::string codigo = ws::ValorNodoXML(terminal, "code");
        if (ancho > 0) codigo = utf8::Cortar(codigo, ancho);
        const TFila fila = ConsultarFila(dm, "select ID from TERMINALES where COD_TERMINAL_VELTIEMPO = " +
                                                 Entrecomillar(codigo));
        if (!fila.empty() && !fila[0].EsNulo()) {
            ++r.existentes;
            continue;
        }
        tb.Anadir();
        try {
            tb.Asignar("ID", dm.SiguienteId("GEN_TERMINALES", 1));
            tb.Asignar("TIPO_TERMINAL", kTipoTerminalImportado);
            tb.Asignar("ACTIVO", "N");
            tb.Asignar("DESCRIPCION", ws::ValorNodoXML(terminal, "name"));
            tb.Asignar("COD_TERMINAL_VELTIEMPO", codigo);
            tb.Asignar("ID_TERMINAL", "0");
            tb.Post();
        } catch (...) {
            tb.Cancelar(); // a failed row must not be posted by the cursor's next move
            throw;
        }
        ++r.nuevos;
    }
}

} // namespace

TResultadoImportacion ImportarTerminales(TdmPrincipal& dm, Interaccion& ui, const TValoresProceso& valores,
                                         const ws::OpcionesTransporte& transporte,
                                         Temporizable& temporizador) {
    TResultadoImportacion r;
    if (!ui.Pregunta(kPregunta)) return r;
    ReanudarAlSalir reanudar(temporizador);

    r.estado = TResultadoImportacion::Estado::Fallida;
    if (!valores.ErrorCompanyCtrl.empty()) {
        // Never sent with an empty code in place of the stored one.
        diag::Error("getTerminals", valores.ErrorCompanyCtrl);
        ui.Mensaje(valores.ErrorCompanyCtrl);
        return r;
    }
    std::optional<std::string> rechazo;
    std::string detalle; // the operator's words for a failed exchange
    try {
        // A failed exchange gives an empty text, which fails to parse below like a broken answer.
        const ws::RespuestaHTTP respuesta = ws::EnviarPeticionHTTP(
            valores.URLBaseWS + std::string(ws::FicheroGetTerminals),
            ws::PeticionGetTerminals(valores.CompanyId, valores.CompanyCtrl), transporte);
        if (!respuesta.Correcta()) diag::Aviso("getTerminals", respuesta.fallo);
        detalle = ws::TextoFalloOperador(respuesta);
        const ws::DocumentoXML documento = ws::CargarDocumentoXML(respuesta.CuerpoOVacio());
        const ws::EstadoRespuesta estado = ws::LeerEstadoRespuesta(documento, "getTerminalsResult");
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
        ui.Mensaje(kErrorObtener + *rechazo);
        return r;
    }

    if (r.nuevos == 0 && r.existentes == 0) {
        r.estado = TResultadoImportacion::Estado::SinTerminales;
        ui.Mensaje(kSinTerminales);
        return r;
    }
    r.estado = TResultadoImportacion::Estado::Hecha;
    ui.Mensaje(kResumen + std::to_string(r.nuevos) + kResumenExistentes + std::to_string(r.existentes));
    if (r.nuevos > 0) ui.Mensaje(kRecordatorio);
    return r;
}

} // namespace vts
