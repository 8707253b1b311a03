#include "ConteoMarcajes.h"

#include "Consulta.h"
#include "DModPrincipal.h"
#include "Esquema.h"

#include <string>

namespace vts {

std::string CondicionPendientes(const std::string& alias, const std::string& terminal) {
    return alias + col::kIdTerminal + " = " + terminal + " and " + alias + col::kFechaHoraEnviado +
           " is null";
}

int32_t ContarPendientes(TdmPrincipal& dm, int32_t idTerminal) {
    return dm.ContarRegistros(std::string("select count(*) from ") + tabla::kMarcajes + " where " +
                              CondicionPendientes("", std::to_string(idTerminal)));
}

std::map<int64_t, TConteoMarcajes> ContarMarcajesPorTerminal(TdmPrincipal& dm) {
    using namespace col;
    const std::string m = std::string(" from ") + tabla::kMarcajes + " M where ";
    const std::string terminal = std::string("M.") + kIdTerminal + " = T." + kId;
    // Refused: the two ranges around 'OK' of the index on (ID_TERMINAL, MENSAJE_ERROR_ENVIO); a null
    // message is in neither. A refused punch marked for resending counts as pending only.
    const std::string sql = std::string("select T.") + kId + ", (select count(*)" + m +
                            CondicionPendientes("M.", std::string("T.") + kId) + "), (select count(*)" + m +
                            "(" + terminal + " and M." + kMensajeErrorEnvio + " < 'OK' or " + terminal +
                            " and M." + kMensajeErrorEnvio + " > 'OK') and M." + kFechaHoraEnviado +
                            " is not null) from " + tabla::kTerminales + " T";
    std::map<int64_t, TConteoMarcajes> conteos;
    TConsulta q(dm);
    q.SQL(sql);
    for (q.Abrir(); !q.Eof(); q.Siguiente()) {
        const TFila& fila = q.Fila();
        conteos[fila.at(0).Entero()] = {fila.at(1).Entero(), fila.at(2).Entero()};
    }
    q.Cerrar();
    return conteos;
}

} // namespace vts
