#include "EnvioMarcajes.h"

#include "Diagnostico.h"
#include "MarcajesEnvio.h"
#include "Mensajes.h"
#include "TextoUtf8.h"
#include "XML.h"

#include <cctype>
#include <charconv>
#include <new>
#include <optional>
#include <set>

namespace vts {
namespace {

// Width of MARCAJES.MENSAJE_ERROR_ENVIO and TERMINALES.MENSAJE_ERROR_ULTIMO_ENVIO, in characters.
constexpr std::size_t kAnchoMensajeErrorEnvio = 100;
constexpr std::size_t kAnchoErrorFila = 100;

// The id as the service echoes it: a decimal whole number, blanks of a pretty-printed answer
// around it allowed. Anything else (letters, an empty id) stops the batch.
std::optional<int64_t> LeerId(const std::string& texto) {
    const auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* ini = texto.data();
    const char* fin = ini + texto.size();
    while (ini != fin && blanco(*ini))
        ++ini;
    while (fin != ini && blanco(fin[-1]))
        --fin;
    if (ini != fin && *ini == '+') ++ini;
    int64_t id = 0;
    auto [p, ec] = std::from_chars(ini, fin, id);
    if (ini == fin || ec != std::errc() || p != fin) return std::nullopt;
    return id;
}

// Reads the verdicts of the answer's punches that belong to the batch.
TRespuestaMarcajes LeerVeredictos(const ws::TDocumentoXML& documento, const std::string& codTerminal,
                                  const std::vector<int64_t>& idsLote) {
    TRespuestaMarcajes r;
    const auto marcajes = ws::ListaNodosXML(documento, "/savePunchesResult/result/@punch");
    if (!marcajes) {
        r.resultado = Fallo(kErrorGuardadoVelTiempo);
        return r;
    }
    const std::set<int64_t> delLote(idsLote.begin(), idsLote.end());
    std::set<int64_t> cubiertos;
    std::vector<int64_t> ajenos;
    // A verdict that cannot be read stops the reading, but the verdicts read before it are still
    // stored. Every value, the service's id included, goes to the store bound: nothing from the
    // answer reaches the SQL text.
    std::size_t repetidos = 0;
    for (ws::TNodoXML marcaje : *marcajes) {
        const std::optional<int64_t> id = LeerId(ws::ValorNodoXML(marcaje, "id"));
        if (!id) {
            r.resultado = Fallo(kErrorGuardadoVelTiempo);
            break;
        }
        // Only a punch just sent may be marked: another id (another terminal's punch, one never
        // sent) would be taken off the pending list without ever reaching the service.
        if (!delLote.count(*id)) {
            ajenos.push_back(*id);
            continue;
        }
        // Each punch gets its first verdict only: updating one row again and again in one
        // transaction costs the engine more at every repeat, and the verdict would be the last one.
        if (cubiertos.count(*id)) {
            ++repetidos;
            continue;
        }
        r.veredictos.push_back(
            {*id, utf8::Cortar(ws::ValorNodoXML(marcaje, "errorMessage"), kAnchoMensajeErrorEnvio)});
        cubiertos.insert(*id);
    }
    if (!ajenos.empty()) {
        std::string lista;
        for (std::size_t i = 0; i < ajenos.size() && i < 20; ++i)
            lista += (i ? ", " : "") + std::to_string(ajenos[i]);
        if (ajenos.size() > 20) lista += ", ...";
        diag::Aviso("savePunches", "answer for terminal " + codTerminal + " names " +
                                       std::to_string(ajenos.size()) +
                                       " punch id(s) not in the batch sent, ignored: " + lista);
    }
    if (repetidos > 0)
        diag::Aviso("savePunches", "answer for terminal " + codTerminal + " names punches more than once (" +
                                       std::to_string(repetidos) +
                                       " repeated verdicts); each first one is kept");
    if (r.resultado && r.veredictos.empty() && !idsLote.empty()) r.resultado = Fallo(kErrorSinVeredictos);
    return r;
}

// Why an answer that arrived is of no use, for the log: an HTML page (a proxy's, a portal's) is told
// apart from other text that is not the expected XML.
std::string CausaRespuestaInutil(std::string_view cuerpo, const std::string& errorXML) {
    std::size_t i = 0;
    while (i < cuerpo.size() && std::isspace(static_cast<unsigned char>(cuerpo[i])))
        ++i;
    std::string inicio(cuerpo.substr(i, 15));
    for (char& c : inicio)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (inicio.rfind("<!doctype html", 0) == 0 || inicio.rfind("<html", 0) == 0)
        return "an HTML page instead of an XML answer (" + errorXML + ")";
    return errorXML;
}

} // namespace

std::string TextoFilaCompanyCtrlIlegible(const std::filesystem::path& ficheroClave) {
    // Never cut mid-sentence: a path too long for the column stays in the log only.
    const std::string conRuta =
        "Fichero de claves " + ficheroClave.string() + " ilegible: introduzca de nuevo los códigos";
    if (utf8::Longitud(conRuta) <= kAnchoErrorFila) return conRuta;
    return "Fichero de claves ilegible (ruta en el registro): introduzca de nuevo los códigos";
}

TRespuestaMarcajes IntercambiarMarcajes(const TValoresProceso& valores,
                                        const ws::TOpcionesTransporte& transporte,
                                        const std::string& codTerminal, const std::string& lote,
                                        const std::vector<int64_t>& idsLote) {
    // Running out of memory anywhere while the answer is read is a failed batch, never a success.
    try {
        const std::string peticion =
            ws::PeticionSavePunches(valores.CompanyId, valores.CompanyCtrl, codTerminal, lote);
        const ws::TRespuestaHTTP respuesta = ws::EnviarPeticionHTTP(
            valores.URLBaseWS + std::string(ws::FicheroSavePunches), peticion, transporte);
        if (!respuesta.Correcta()) {
            diag::Aviso("savePunches", "terminal " + codTerminal + ": " + respuesta.TextoFallo());
            return {Fallo(ws::ConCausaFallo(kErrorConexionVelTiempo, respuesta)), {}};
        }
        ws::TDocumentoXML documento;
        try {
            documento = ws::CargarDocumentoXML(respuesta.Cuerpo());
            if (!ws::BuscarNodoXML(documento, "savePunchesResult"))
                throw ws::TErrorXML("the root element is " + ws::NombreNodoXML(ws::BuscarRaizXML(documento)) +
                                    ", not savePunchesResult");
        } catch (const ws::TErrorXML& e) {
            // It arrived but cannot be used: the row says the exchange failed; the log says why.
            diag::Aviso("savePunches", "terminal " + codTerminal + ": answer not usable: " +
                                           CausaRespuestaInutil(respuesta.Cuerpo(), e.what()));
            return {Fallo(kErrorConexionVelTiempo), {}};
        }
        const ws::TEstadoRespuesta estado = ws::LeerEstadoRespuesta(documento, "savePunchesResult");
        if (!estado.correcto)
            return {Fallo(estado.mensajeError.empty() ? kErrorRechazoSinMensaje
                                                      : utf8::Cortar(estado.mensajeError, kAnchoErrorFila)),
                    {}};
        return LeerVeredictos(documento, codTerminal, idsLote);
    } catch (const std::exception& e) {
        diag::Error("savePunches", std::string("answer not usable: ") + e.what());
        return {Fallo(kErrorConexionVelTiempo), {}};
    }
}

TResultadoEnvio GuardarRespuestaMarcajes(TdmPrincipal& dm, const TReloj& reloj,
                                         const TRespuestaMarcajes& respuesta, EConfirmacion confirmacion) {
    if (respuesta.veredictos.empty()) return {respuesta.resultado, 0};
    try {
        std::vector<TMarcaEnvio> marcas;
        marcas.reserve(respuesta.veredictos.size());
        for (const TVeredictoMarcaje& v : respuesta.veredictos)
            marcas.push_back({v.id, reloj.Ahora().SinFraccion(), v.mensaje});
        MarcarEnviados(dm, marcas, confirmacion);
    } catch (const std::exception& e) {
        diag::Error("savePunches", std::string("verdicts not stored: ") + e.what());
        return {Fallo(kErrorGuardadoVelTiempo), 0};
    }
    return {respuesta.resultado, static_cast<int>(respuesta.veredictos.size())};
}

TResultadoEnvio EnviarMarcajes(TdmPrincipal& dm, const TReloj& reloj, const TValoresProceso& valores,
                               const ws::TOpcionesTransporte& transporte, const std::string& codTerminal,
                               const std::string& lote, const std::vector<int64_t>& idsLote,
                               EConfirmacion confirmacion) {
    if (!valores.ErrorCompanyCtrl.empty()) {
        diag::Error("savePunches", valores.ErrorCompanyCtrl);
        return {Fallo(TextoFilaCompanyCtrlIlegible(dm.Protector().FicheroClave())), 0};
    }
    return GuardarRespuestaMarcajes(
        dm, reloj, IntercambiarMarcajes(valores, transporte, codTerminal, lote, idsLote), confirmacion);
}

} // namespace vts
