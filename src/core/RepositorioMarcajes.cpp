#include "RepositorioMarcajes.h"

#include "DModPrincipal.h"
#include "Esquema.h"
#include "General.h"

#include <string_view>

namespace vts {

// --- Storing downloaded punches ---

namespace {

// The generator value is taken by the insert itself: one call into the engine less per record,
// and a row that fails to store still leaves a gap, as a value read first would.
std::string SQLAnadir() {
    return std::string("insert into ") + tabla::kMarcajes + " (" + col::kId + ", " + col::kIdTerminal + ", " +
           col::kPersonId + ", " + col::kTipoIncidencia + ", " + col::kFechaHora + ") values (" +
           ExpresionSiguienteId(generador::kMarcajes) + ", ?, ?, ?, ?)";
}

std::string SQLContar() {
    return std::string("select count(*) from ") + tabla::kMarcajes + " where " + col::kIdTerminal +
           " = ? and " + col::kPersonId + " = ? and " + col::kFechaHora + " = ?";
}

} // namespace

TAltaMarcajes::TAltaMarcajes(TdmPrincipal& dm, int32_t idTerminal)
    : idTerminal_(idTerminal),
      contar_(dm, SQLContar(), {ETipoCampo::Entero, ETipoCampo::Texto, ETipoCampo::FechaHora}),
      anadir_(dm, SQLAnadir(),
              {ETipoCampo::Entero, ETipoCampo::Texto, ETipoCampo::Texto, ETipoCampo::FechaHora}) {}

bool TAltaMarcajes::Existe(const std::string& personId, const TFechaHora& fechaHora) {
    return contar_.Escalar({TValor(idTerminal_), TValor(personId), TValor(fechaHora)}) != 0;
}

void TAltaMarcajes::Anadir(const std::string& personId, const std::string& tipoIncidencia,
                           const TFechaHora& fechaHora) {
    anadir_.Ejecutar({TValor(idTerminal_), TValor(personId), TValor(tipoIncidencia), TValor(fechaHora)});
}

bool TAltaMarcajes::EsCopiaRechazada(const std::string& textoError) {
    return std::string_view(textoError).find(kRestriccionMarcajeUnico) != std::string_view::npos;
}

// --- The search ---

std::string ConstruirFiltro(const TFiltroMarcajes& f) {
    const std::string terminal = std::string(col::kIdTerminal) + " = " + std::to_string(f.idTerminal);
    const std::string mensaje = col::kMensajeErrorEnvio, enviado = col::kFechaHoraEnviado;
    // "Error" (sent, message <> 'OK') as the two ranges around 'OK' of the index on (ID_TERMINAL,
    // MENSAJE_ERROR_ENVIO), each with the terminal, and no terminal condition outside them: with one,
    // the engine reads the terminal's whole sent history whenever the index statistics are those of
    // the empty table the schema made. A null message is in neither range, as it fails "<> 'OK'".
    std::string w = f.estado == EEstadoEnvio::Error
                        ? " where (" + terminal + " and " + mensaje + " < 'OK' or " + terminal + " and " +
                              mensaje + " > 'OK')"
                        : " where " + terminal;
    if (!f.codUsuario.empty())
        w += std::string(" and ") + col::kPersonId + " = " + Entrecomillar(f.codUsuario);
    if (f.desde)
        w += std::string(" and ") + col::kFechaHora +
             " >= " + Entrecomillar(FechaHoraSQL(f.desde->SoloFecha()));
    if (f.hasta)
        w += std::string(" and ") + col::kFechaHora + " < " +
             Entrecomillar(FechaHoraSQL(TFechaHora(f.hasta->SoloFecha().Dias() + 1)));
    if (!f.tipoIncidencia.empty())
        w += std::string(" and ") + col::kTipoIncidencia + " = " + Entrecomillar(f.tipoIncidencia);
    switch (f.estado) {
    case EEstadoEnvio::Pendiente:
        w += " and " + enviado + " is null";
        break;
    case EEstadoEnvio::EnviadoOK:
        w += " and (" + enviado + " is not null and " + mensaje + " = 'OK')";
        break;
    case EEstadoEnvio::Error:
        w += " and " + enviado + " is not null";
        break;
    case EEstadoEnvio::Todos:
        break;
    }
    if (!f.descripcion.empty()) w += " and " + mensaje + " like " + Entrecomillar("%" + f.descripcion + "%");
    return w;
}

std::string SQLBusqueda(const TFiltroMarcajes& filtro) {
    // The planner's choice for "Error": the refused punches are a few among a long sent history,
    // which the engine should read through their two index ranges and sort. Ordering by the plain
    // column would let it walk the whole history in the index's order instead; "+ 0" makes the
    // first sort key an expression no index gives, and, the terminal being one value, the order
    // is the same.
    const std::string terminal =
        std::string(col::kIdTerminal) + (filtro.estado == EEstadoEnvio::Error ? " + 0" : "");
    // The punch's own columns, not the copy number of the store's unique key.
    return std::string("select ") + col::kId + ", " + col::kIdTerminal + ", " + col::kPersonId + ", " +
           col::kFechaHora + ", " + col::kFechaHoraEnviado + ", " + col::kMensajeErrorEnvio + ", " +
           col::kTipoIncidencia + " from " + tabla::kMarcajes + "\n" + ConstruirFiltro(filtro) +
           "\norder by " + terminal + ", " + col::kPersonId + ", " + col::kFechaHora + "\n";
}

std::string SQLCuentaBusqueda(const TFiltroMarcajes& filtro) {
    return std::string("select count(*) from ") + tabla::kMarcajes + "\n" + ConstruirFiltro(filtro) + "\n";
}

int32_t ContarMarcajes(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    return dm.ContarRegistros(SQLCuentaBusqueda(filtro));
}

std::unique_ptr<TConsulta> AbrirMarcajes(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    auto q = std::make_unique<TConsulta>(dm);
    q->SQL(SQLBusqueda(filtro));
    q->Abrir();
    return q;
}

void MarcarPendientes(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    EjecutarSQL(dm, std::string("update ") + tabla::kMarcajes + " set " + col::kFechaHoraEnviado +
                        " = null " + ConstruirFiltro(filtro));
}

// --- Reading by key ---

void LeerMarcajesEntre(TdmPrincipal& dm, int64_t desde, int64_t hasta) {
    static_cast<void>(dm.ContarRegistros(std::string("select count(*) from ") + tabla::kMarcajes + " where " +
                                         col::kId + " between " + std::to_string(desde) + " and " +
                                         std::to_string(hasta)));
}

} // namespace vts
