#include "EstadoTerminales.h"

#include "DModPrincipal.h"
#include "Esquema.h"
#include "General.h"

#include <cmath>

namespace vts {
namespace {

std::string ClaveContacto(int32_t id) {
    return "TERMINAL_" + std::to_string(id) + "_ULTIMO_CONTACTO";
}

int32_t Pendientes(TdmPrincipal& dm, int64_t id) {
    return dm.ContarRegistros(std::string("select count(*) from ") + tabla::kMarcajes + " where " +
                              col::kIdTerminal + " = " + std::to_string(id) + " and " +
                              col::kFechaHoraEnviado + " is null");
}

std::optional<TFechaHora> Fecha(const TValor& v) {
    if (v.EsNulo()) return std::nullopt;
    return v.FechaHora();
}

} // namespace

std::string TResumenTerminal::Errores() const {
    std::string r = errorDescarga;
    if (!errorEnvio.empty()) r += (r.empty() ? "" : "; ") + errorEnvio;
    return r;
}

TResumenTerminal ResumenDeFila(TdmPrincipal& dm, const TTablaCursor& tb) {
    TResumenTerminal r;
    r.id = static_cast<int32_t>(tb.Campo(col::kId).Entero());
    r.codigo = tb.Campo(col::kCodTerminalVelTiempo).Texto();
    r.descargados = static_cast<int32_t>(tb.Campo(col::kNumMarcajesUltimaDescarga).Entero());
    r.errorDescarga = tb.Campo(col::kMensajeErrorUltimaDescarga).Texto();
    r.enviados = static_cast<int32_t>(tb.Campo(col::kNumMarcajesUltimoEnvio).Entero());
    r.errorEnvio = tb.Campo(col::kMensajeErrorUltimoEnvio).Texto();
    r.pendientes = Pendientes(dm, r.id);
    return r;
}

std::string LineaResumen(const TResumenTerminal& r) {
    std::string l = "terminal " + std::to_string(r.id) + " (" + r.codigo + "): descarga ";
    l += r.descargados < 0 ? "fallida" : std::to_string(r.descargados);
    if (!r.errorDescarga.empty()) l += " [" + r.errorDescarga + "]";
    l += ", envío " + std::to_string(r.enviados);
    if (!r.errorEnvio.empty()) l += " [" + r.errorEnvio + "]";
    l += ", pendientes " + std::to_string(r.pendientes);
    return l;
}

void RegistrarContactoCorrecto(TdmPrincipal& dm, int32_t idTerminal, TFechaHora momento) {
    GuardarConfiguracion(dm, ClaveContacto(idTerminal), FechaHoraISO(momento));
}

std::optional<TFechaHora> UltimoContactoCorrecto(TdmPrincipal& dm, int32_t idTerminal) {
    TFechaHora fh;
    if (!LeerFechaHoraISO(LeerConfiguracion(dm, ClaveContacto(idTerminal), ""), fh)) return std::nullopt;
    return fh;
}

std::vector<TEstadoTerminal> EstadoTerminales(TdmPrincipal& dm, TFechaHora ahora, int32_t periodo) {
    std::vector<TEstadoTerminal> estados;
    TConsulta q(dm);
    q.SQL(std::string("select * from ") + tabla::kTerminales + " order by " + col::kId);
    for (q.Abrir(); !q.Eof(); q.Siguiente()) {
        TEstadoTerminal e;
        e.id = static_cast<int32_t>(q.Campo(col::kId).Entero());
        e.codigo = q.Campo(col::kCodTerminalVelTiempo).Texto();
        e.descripcion = q.Campo(col::kDescripcion).Texto();
        e.activo = Bandera(q.Campo(col::kActivo));
        e.ultimaDescarga = Fecha(q.Campo(col::kFechaHoraUltimaDescarga));
        e.marcajesUltimaDescarga = static_cast<int32_t>(q.Campo(col::kNumMarcajesUltimaDescarga).Entero());
        e.errorUltimaDescarga = q.Campo(col::kMensajeErrorUltimaDescarga).Texto();
        e.ultimoEnvio = Fecha(q.Campo(col::kFechaHoraUltimoEnvio));
        e.marcajesUltimoEnvio = static_cast<int32_t>(q.Campo(col::kNumMarcajesUltimoEnvio).Entero());
        e.errorUltimoEnvio = q.Campo(col::kMensajeErrorUltimoEnvio).Texto();
        estados.push_back(std::move(e));
    }
    q.Cerrar();
    for (auto& e : estados) {
        e.pendientes = Pendientes(dm, e.id);
        e.ultimoContacto = UltimoContactoCorrecto(dm, e.id);
        if (e.ultimoContacto)
            e.segundosDesdeContacto = std::llround((ahora.Dias() - e.ultimoContacto->Dias()) * 86400.0);
        const bool sinErrores = e.ultimaDescarga && e.marcajesUltimaDescarga >= 0 &&
                                e.errorUltimaDescarga.empty() && e.errorUltimoEnvio.empty();
        const bool reciente = periodo <= 0 || (e.segundosDesdeContacto &&
                                               *e.segundosDesdeContacto <= int64_t{3} * periodo * 60);
        e.correcto = !e.activo || (sinErrores && e.ultimoContacto && reciente);
    }
    return estados;
}

} // namespace vts
