#include "EnvioMarcajes.h"

#include "Mensajes.h"
#include "Sentencia.h"
#include "TextoUtf8.h"
#include "XML.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace vts {
namespace {

// Width of MARCAJES.MENSAJE_ERROR_ENVIO, in characters.
constexpr std::size_t kAnchoMensajeErrorEnvio = 100;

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

} // namespace

std::string EnviarMarcajes(TdmPrincipal& dm, const Reloj& reloj, const TValoresProceso& valores,
                           const ws::OpcionesTransporte& transporte, const std::string& codTerminal,
                           const std::string& lote) {
    ws::DocumentoXML documento;
    try {
        const std::string peticion =
            ws::PeticionSavePunches(valores.CompanyId, valores.CompanyCtrl, codTerminal, lote);
        documento = ws::CargarDocumentoXML(ws::EnviarPeticionHTTP(
            valores.URLBaseWS + std::string(ws::FicheroSavePunches), peticion, transporte));
    } catch (const std::exception&) {
        return kErrorConexionVelTiempo;
    }

    const ws::EstadoRespuesta estado = ws::LeerEstadoRespuesta(documento, "savePunchesResult");
    if (!estado.correcto) return estado.mensajeError.empty() ? kErrorRechazoSinMensaje : estado.mensajeError;

    try {
        const auto marcajes = ws::ListaNodosXML(documento, "/savePunchesResult/result/@punch");
        if (!marcajes) return kErrorGuardadoVelTiempo;
        // Every value, the service's id included, goes in bound: nothing from the answer reaches the SQL
        // text.
        TSentencia actualizar(
            dm, "update MARCAJES set FECHA_HORA_ENVIADO = ?, MENSAJE_ERROR_ENVIO = ? where ID = ?",
            {TTipoCampo::FechaHora, TTipoCampo::Texto, TTipoCampo::Entero64});
        // The answer's updates commit together: a commit waits for the disk, and one per punch
        // would cost more than the exchange with the service. A verdict that cannot be read stops
        // the processing, but the verdicts stored before it are still committed.
        TTransaccion respuesta(dm);
        std::string error;
        for (ws::NodoXML marcaje : *marcajes) {
            const std::optional<int64_t> id = LeerId(ws::ValorNodoXML(marcaje, "id"));
            if (!id) {
                error = kErrorGuardadoVelTiempo;
                break;
            }
            const std::string mensaje =
                utf8::Cortar(ws::ValorNodoXML(marcaje, "errorMessage"), kAnchoMensajeErrorEnvio);
            actualizar.Ejecutar({TValor(reloj.Ahora().SinFraccion()), TValor(mensaje), TValor(*id)});
        }
        respuesta.Confirmar();
        if (!error.empty()) return error;
    } catch (const std::exception&) {
        return kErrorGuardadoVelTiempo;
    }
    return {};
}

} // namespace vts
