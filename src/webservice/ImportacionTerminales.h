#pragma once
// The terminal import: every terminal that the service lists for the company and the store does not
// hold yet becomes a new TERMINALES row, inactive and without connection data.
#include "Arranque.h"
#include "DModPrincipal.h"
#include "Interaccion.h"
#include "Temporizable.h"
#include "Transporte.h"

namespace vts {

// New rows get this type whatever row the terminal-types cursor stands on: it is the one type
// that synchronisation handles.
inline constexpr const char* kTipoTerminalImportado = "ANVIZ";

struct TResultadoImportacion {
    enum class EEstado {
        Cancelada,     // the operator answered No: nothing sent, the timer untouched
        Fallida,       // a failure message was shown; no row was added
        SinTerminales, // the service lists none
        Hecha,         // the summary was shown
    };
    EEstado estado = EEstado::Cancelada;
    int nuevos = 0;
    int existentes = 0;
};

// Asks the operator, then fetches the list and adds the missing terminals, telling the operator
// the outcome through `ui`. The timer is stopped after the question and restarted when the import
// ends, however it ends. The terminal cursor ends on the last row added.
TResultadoImportacion ImportarTerminales(TdmPrincipal& dm, TInteraccion& ui, const TValoresProceso& valores,
                                         const ws::TOpcionesTransporte& transporte,
                                         TTemporizable& temporizador);

} // namespace vts
