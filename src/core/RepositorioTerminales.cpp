#include "RepositorioTerminales.h"

#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "Sentencia.h"
#include "TextoUtf8.h"

#include <functional>
#include <vector>

namespace vts {
namespace {

TValor TextoMensaje(const std::string& texto, bool nuloSiVacio) {
    if (texto.empty() && nuloSiVacio) return {};
    return TValor(utf8::Cortar(texto, kAnchoMensajeTerminal));
}

// "update TERMINALES set A = ?, B = ? where ID = ?" over the named columns.
std::string Actualizacion(const std::vector<const char*>& columnas) {
    std::string sql = std::string("update ") + tabla::kTerminales + " set ";
    for (std::size_t i = 0; i < columnas.size(); ++i)
        sql += std::string(i ? ", " : "") + columnas[i] + " = ?";
    return sql + " where " + col::kId + " = ?";
}

// Runs the update (once more after a conflict with another writer; a row that is gone is left
// alone).
void Actualizar(TdmPrincipal& dm, int32_t id, const std::vector<const char*>& columnas,
                std::vector<TTipoCampo> tipos, TFila valores) {
    tipos.push_back(TTipoCampo::Entero);
    valores.emplace_back(id);
    TSentencia& s = dm.Preparada(Actualizacion(columnas), std::move(tipos));
    try {
        dm.EscribirConReintento([&] { s.Ejecutar(valores); });
    } catch (const ErrorBD& e) {
        if (EsConflictoActualizacion(e.what())) throw ErrorConflictoTerminal(id, e.what());
        throw;
    }
}

} // namespace

ErrorConflictoTerminal::ErrorConflictoTerminal(int32_t id, std::string causa)
    : std::runtime_error(kConflictoFilaTerminal), id_(id), causa_(std::move(causa)) {}

void GuardarEstadoDescarga(TdmPrincipal& dm, int32_t id, const std::optional<TFechaHora>& inicio,
                           int32_t marcajes, const std::string& error) {
    std::vector<const char*> columnas{col::kNumMarcajesUltimaDescarga, col::kMensajeErrorUltimaDescarga};
    std::vector<TTipoCampo> tipos{TTipoCampo::Entero, TTipoCampo::Texto};
    TFila valores{TValor(marcajes), TextoMensaje(error, true)};
    if (inicio) {
        columnas.insert(columnas.begin(), col::kFechaHoraUltimaDescarga);
        tipos.insert(tipos.begin(), TTipoCampo::FechaHora);
        valores.insert(valores.begin(), TValor(*inicio));
    }
    Actualizar(dm, id, columnas, std::move(tipos), std::move(valores));
}

void GuardarFechaDescarga(TdmPrincipal& dm, int32_t id, const TFechaHora& inicio) {
    Actualizar(dm, id, {col::kFechaHoraUltimaDescarga}, {TTipoCampo::FechaHora}, {TValor(inicio)});
}

void GuardarEstadoEnvio(TdmPrincipal& dm, int32_t id, const TFechaHora& fecha, int32_t enviados,
                        const std::string& error) {
    Actualizar(dm, id,
               {col::kFechaHoraUltimoEnvio, col::kNumMarcajesUltimoEnvio, col::kMensajeErrorUltimoEnvio},
               {TTipoCampo::FechaHora, TTipoCampo::Entero, TTipoCampo::Texto},
               {TValor(fecha), TValor(enviados), TextoMensaje(error, false)});
}

} // namespace vts
