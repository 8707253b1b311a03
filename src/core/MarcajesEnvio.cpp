/*
 * Reads one terminal's pending punches row by row and writes the service's verdicts back in one
 * batch. The constructor only sets the query's SQL; the first Siguiente opens it.
 */
#include "MarcajesEnvio.h"

#include "ConteoMarcajes.h"
#include "DModPrincipal.h"
#include "Esquema.h"
#include "Sentencia.h"

namespace vts {

TLecturaPendientes::TLecturaPendientes(TdmPrincipal& dm, int32_t idTerminal) : q_(dm) {
    q_.SQL(std::string("select ") + col::kId + ", " + col::kPersonId + ", " + col::kTipoIncidencia + ", " +
           col::kFechaHora + " from " + tabla::kMarcajes + " where " +
           CondicionPendientes("", std::to_string(idTerminal)));
}

int32_t TLecturaPendientes::Contar() {
    return q_.NumeroFilas();
}

bool TLecturaPendientes::Siguiente(TMarcajePendiente& m) {
    if (!abierta_) {
        q_.Abrir();
        abierta_ = true;
    } else if (!q_.Eof()) {
        q_.Siguiente();
    }
    if (q_.Eof()) return false;
    m.id = q_.Campo(col::kId).Entero();
    m.personId = q_.Campo(col::kPersonId).Texto();
    m.tipoIncidencia = q_.Campo(col::kTipoIncidencia).Texto();
    m.fechaHora = q_.Campo(col::kFechaHora).FechaHora();
    return true;
}

void MarcarEnviados(TdmPrincipal& dm, const std::vector<TMarcaEnvio>& marcas, EConfirmacion confirmacion) {
    std::vector<TFila> filas;
    filas.reserve(marcas.size());
    for (const TMarcaEnvio& m : marcas)
        filas.push_back({TValor(m.enviado), TValor(m.mensaje), TValor(m.id)});
    TSentencia& actualizar =
        dm.Preparada(std::string("update ") + tabla::kMarcajes + " set " + col::kFechaHoraEnviado + " = ?, " +
                         col::kMensajeErrorEnvio + " = ? where " + col::kId + " = ?",
                     {ETipoCampo::FechaHora, ETipoCampo::Texto, ETipoCampo::Entero64});
    TTransaccion respuesta(dm, confirmacion);
    actualizar.EjecutarLote(filas);
    respuesta.Confirmar();
}

} // namespace vts
