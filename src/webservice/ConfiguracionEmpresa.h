#pragma once
// The logic of the configuration dialog's two buttons: saving the general settings and testing the
// company codes against the service. The dialog passes the texts of its entries as they stand.
#include "Arranque.h"
#include "DModPrincipal.h"
#include "Interaccion.h"
#include "Resultado.h"
#include "Transporte.h"

#include <optional>
#include <string>

namespace vts {

// Saving ("Guardar"): both codes must be filled in (blanks count as filled); the period text reads
// as a whole number, 5 when it is not one. Stores the three settings in one unit of work, then
// updates the run-time values (the dialog closes); a missing code is a failure whose text has been
// shown (the dialog stays). A database failure escapes to the caller with nothing stored and the
// run-time values as they were.
TResultado<void> GuardarConfiguracionGeneral(TdmPrincipal& dm, TInteraccion& ui, TValoresProceso& valores,
                                             const std::string& textoPeriodo, const std::string& codEmpresa,
                                             const std::string& ctrlEmpresa);

// Testing the codes ("Probar Conexión con VelTiempo"), which saves nothing. Shows the outcome
// through `ui`, with the wait cursor during the exchange: the company's name (possibly empty) when
// the service accepted the codes, else a failure with the message shown.
TResultado<std::string> ProbarConexionEmpresa(TInteraccion& ui, const TValoresProceso& valores,
                                              const ws::TOpcionesTransporte& transporte,
                                              const std::string& codEmpresa, const std::string& ctrlEmpresa);

} // namespace vts
