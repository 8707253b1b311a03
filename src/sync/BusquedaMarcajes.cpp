#include "BusquedaMarcajes.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "Esquema.h"
#include "General.h"
#include "Interaccion.h"
#include "Textos.h"

namespace vts {

std::string ConstruirFiltro(const TFiltroMarcajes& f) {
    const std::string terminal = "ID_TERMINAL = " + std::to_string(f.idTerminal);
    // "Error" (sent, message <> 'OK') as the two ranges around 'OK' of the index on (ID_TERMINAL,
    // MENSAJE_ERROR_ENVIO), each with the terminal, and no terminal condition outside them: with one,
    // the engine reads the terminal's whole sent history whenever the index statistics are those of
    // the empty table the schema made. A null message is in neither range, as it fails "<> 'OK'".
    std::string w = f.estado == TEstadoEnvio::Error
                        ? " where (" + terminal + " and MENSAJE_ERROR_ENVIO < 'OK' or " + terminal +
                              " and MENSAJE_ERROR_ENVIO > 'OK')"
                        : " where " + terminal;
    if (!f.codUsuario.empty()) w += " and PERSON_ID = " + Entrecomillar(f.codUsuario);
    if (f.desde) w += " and FECHA_HORA >= " + Entrecomillar(FechaHoraSQL(f.desde->SoloFecha()));
    if (f.hasta)
        w += " and FECHA_HORA < " + Entrecomillar(FechaHoraSQL(TFechaHora(f.hasta->SoloFecha().Dias() + 1)));
    if (!f.tipoIncidencia.empty()) w += " and TIPO_INCIDENCIA = " + Entrecomillar(f.tipoIncidencia);
    switch (f.estado) {
    case TEstadoEnvio::Pendiente:
        w += " and FECHA_HORA_ENVIADO is null";
        break;
    case TEstadoEnvio::EnviadoOK:
        w += " and (FECHA_HORA_ENVIADO is not null and MENSAJE_ERROR_ENVIO = 'OK')";
        break;
    case TEstadoEnvio::Error:
        w += " and FECHA_HORA_ENVIADO is not null";
        break;
    case TEstadoEnvio::Todos:
        break;
    }
    if (!f.descripcion.empty())
        w += " and MENSAJE_ERROR_ENVIO like " + Entrecomillar("%" + f.descripcion + "%");
    return w;
}

std::string SQLBusqueda(const TFiltroMarcajes& filtro) {
    // The refused punches are a few among a long sent history: the engine reads them through their
    // two index ranges and sorts them. "+ 0" (the terminal is one value, so the order is the same)
    // keeps it from walking the whole history in the index's order instead.
    const std::string terminal =
        std::string(col::kIdTerminal) + (filtro.estado == TEstadoEnvio::Error ? " + 0" : "");
    // The punch's own columns, not the copy number of the store's unique key.
    return std::string("select ") + col::kId + ", " + col::kIdTerminal + ", " + col::kPersonId + ", " +
           col::kFechaHora + ", " + col::kFechaHoraEnviado + ", " + col::kMensajeErrorEnvio + ", " +
           col::kTipoIncidencia + " from " + tabla::kMarcajes + "\n" + ConstruirFiltro(filtro) +
           "\norder by " + terminal + ", " + col::kPersonId + ", " + col::kFechaHora + "\n";
}

std::string SQLCuentaBusqueda(const TFiltroMarcajes& filtro) {
    return std::string("select count(*) from ") + tabla::kMarcajes + "\n" + ConstruirFiltro(filtro) + "\n";
}

TResultadoBusqueda EjecutarBusqueda(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    TResultadoBusqueda r;
    r.encontrados = dm.ContarRegistros(SQLCuentaBusqueda(filtro));
    r.filas = std::make_unique<TConsulta>(dm);
    r.filas->SQL(SQLBusqueda(filtro));
    r.filas->Abrir();
    return r;
}

bool MostrarReintentoEnvio(const TFiltroMarcajes& filtro, int32_t encontrados) {
    return filtro.estado == TEstadoEnvio::Error && encontrados > 0;
}

void MarcarParaReenvio(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    EjecutarSQL(dm, std::string("update ") + tabla::kMarcajes + " set " + col::kFechaHoraEnviado +
                        " = null " + ConstruirFiltro(filtro));
}

std::optional<TResultadoBusqueda> ReintentarEnvio(TdmPrincipal& dm, Interaccion& ui,
                                                  const TFiltroMarcajes& filtro,
                                                  const std::function<void()>& sincronizarTerminal,
                                                  const std::function<void(TResultadoBusqueda)>& mostrar) {
    if (!ui.Pregunta(textos::kPreguntaReintento)) return std::nullopt;
    try {
        MarcarParaReenvio(dm, filtro);
        // The window shows the refused punches, now pending, while the terminal synchronises.
        if (mostrar) mostrar(EjecutarBusqueda(dm, filtro));
        sincronizarTerminal();
        return EjecutarBusqueda(dm, filtro);
    } catch (...) {
        diag::Error("reenvío",
                    "terminal " + std::to_string(filtro.idTerminal) + ": " + diag::TextoExcepcionActual());
        return std::nullopt;
    }
}

} // namespace vts
