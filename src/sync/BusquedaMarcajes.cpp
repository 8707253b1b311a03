#include "BusquedaMarcajes.h"

#include "DModPrincipal.h"
#include "General.h"
#include "Interaccion.h"

namespace vts {

std::string ConstruirFiltro(const TFiltroMarcajes& f) {
    std::string w = " where ID_TERMINAL = " + std::to_string(f.idTerminal);
    if (!f.codUsuario.empty()) w += " and PERSON_ID = " + Entrecomillar(f.codUsuario);
    if (f.desde) w += " and FECHA_HORA >= " + Entrecomillar(FechaHoraSQL(f.desde->SoloFecha()));
    if (f.hasta)
        w += " and FECHA_HORA < " + Entrecomillar(FechaHoraSQL(TFechaHora(f.hasta->SoloFecha().Dias() + 1)));
    if (!f.tipoIncidencia.empty()) w += " and TIPO_INCIDENCIA = " + Entrecomillar(f.tipoIncidencia);
    switch (f.estado) {
    case TEstadoEnvio::Pendiente: w += " and FECHA_HORA_ENVIADO is null"; break;
    case TEstadoEnvio::EnviadoOK: w += " and (FECHA_HORA_ENVIADO is not null and MENSAJE_ERROR_ENVIO = 'OK')"; break;
    case TEstadoEnvio::Error: w += " and (FECHA_HORA_ENVIADO is not null and MENSAJE_ERROR_ENVIO <> 'OK')"; break;
    case TEstadoEnvio::Todos: break;
    }
    if (!f.descripcion.empty()) w += " and MENSAJE_ERROR_ENVIO like " + Entrecomillar("%" + f.descripcion + "%");
    return w;
}

int32_t EjecutarBusqueda(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    dm.qMarcajes.Cerrar();
    dm.qMarcajes.SQL("select * from MARCAJES\n" + ConstruirFiltro(filtro) + "\n");
    dm.qMarcajes.Abrir();
    return dm.ContarRegistros("select count(*) from (" + dm.qMarcajes.SQL() + ")");
}

bool MostrarReintentoEnvio(const TFiltroMarcajes& filtro, int32_t encontrados) {
    return filtro.estado == TEstadoEnvio::Error && encontrados > 0;
}

std::optional<int32_t> ReintentarEnvio(TdmPrincipal& dm, Interaccion& ui, const TFiltroMarcajes& filtro,
                                       const std::function<void()>& sincronizarTerminal) {
    if (!ui.Pregunta(kPreguntaReintento)) return std::nullopt;
    try {
        EjecutarSQL(dm, "update MARCAJES set FECHA_HORA_ENVIADO = null " + ConstruirFiltro(filtro));
        EjecutarBusqueda(dm, filtro);
        ui.ProcesarMensajes();
        sincronizarTerminal();
        return EjecutarBusqueda(dm, filtro);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vts
