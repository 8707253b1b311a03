#include "ComprobacionVersion.h"

#include "Diagnostico.h"
#include "General.h"
#include "Mensajes.h"
#include "XML.h"

#include <cstdio>

namespace vts {
namespace {

std::string FechaCompacta(TFechaHora fecha) {
    const TPartesFecha p = fecha.Partes();
    char texto[16];
    std::snprintf(texto, sizeof texto, "%04d%02d%02d", p.anio, p.mes, p.dia);
    return texto;
}

void Abrir(const std::string& url, const TAbrirURL& abrir) {
    if (!abrir) return;
    try {
        abrir(url);
    } catch (const std::exception& e) {
        diag::Aviso("AbrirURL", url + ": " + e.what());
    } catch (...) {
        diag::Aviso("AbrirURL", url + ": not opened");
    }
}

} // namespace

void TAvisoNuevaVersion::Mostrar(bool visible) {
    visible_ = visible;
    if (alCambiar_) alCambiar_(visible);
}

TResultadoVersion ComprobarNuevaVersion(TdmPrincipal& dm, const TReloj& reloj, const TValoresProceso& valores,
                                        const ws::TOpcionesTransporte& transporte, bool sincronizando,
                                        TAvisoNuevaVersion& aviso) {
    TResultadoVersion r;
    if (sincronizando) return r;
    r.estado = TResultadoVersion::EEstado::Fallida;
    try {
        const std::string hoy = FechaCompacta(reloj.Hoy());
        // Character comparison: an empty stored text always lets the check run, and a stored text
        // that is not a date of digits holds it off until today's text passes it.
        if (!(hoy > LeerConfiguracion(dm, kFechaUltimaComprobacionVersion, ""))) {
            r.estado = TResultadoVersion::EEstado::YaComprobada;
            return r;
        }
        const ws::TRespuestaHTTP respuesta = ws::EnviarPeticionHTTP(
            valores.URLBaseWS + std::string(ws::FicheroGetVersion), ws::PeticionGetVersion(), transporte);
        if (!respuesta.Correcta()) {
            // Silent for the operator: the next trigger tries again.
            diag::Aviso("getVersion", "version check failed: " + respuesta.TextoFallo());
            return r;
        }
        const ws::TDocumentoXML documento = ws::CargarDocumentoXML(respuesta.Cuerpo());
        r.version = ws::ValorNodoXML(documento, "/getVersionResult/result/velTiempoSync");
        if (r.version.empty()) {
            diag::Aviso("getVersion", "answer without a version; the next trigger tries again");
            return r;
        }
        // Versions are "yyyy.mm.dd", so the text order is the date order.
        r.hayNuevaVersion = r.version > std::string(ws::VersionPrograma);
        r.estado = TResultadoVersion::EEstado::Comprobada;
        aviso.Mostrar(r.hayNuevaVersion);
        GuardarConfiguracion(dm, kFechaUltimaComprobacionVersion, hoy);
    } catch (const std::exception& e) {
        // Silent for the operator: the next trigger tries again.
        diag::Aviso("getVersion", std::string("version check failed: ") + e.what());
    }
    return r;
}

std::string URLPaginaDescarga(const std::string& hostServicio) {
    return "https://" + hostServicio + "/veltiemposync.php";
}

std::string URLPaginaAyuda(const std::string& hostServicio) {
    return "https://" + hostServicio + "/help_veltiemposync.php";
}

void AbrirPaginaDescarga(const std::string& hostServicio, const TAbrirURL& abrir) {
    Abrir(URLPaginaDescarga(hostServicio), abrir);
}

void AbrirPaginaAyuda(const std::string& hostServicio, const TAbrirURL& abrir) {
    Abrir(URLPaginaAyuda(hostServicio), abrir);
}

} // namespace vts
