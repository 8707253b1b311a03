/*
 * Writes the period and both codes in one transaction. An exception from any write skips
 * Confirmar, so none of the three is kept.
 */
#include "AjustesEmpresa.h"

#include "DModPrincipal.h"
#include "General.h"

namespace vts {

void GuardarAjustesEmpresa(TdmPrincipal& dm, const TAjustesEmpresa& a) {
    TTransaccion unidad(dm);
    GuardarConfiguracion(dm, kPeriodoActualizacion, std::to_string(a.periodoMinutos));
    GuardarConfiguracion(dm, kCompanyId, a.companyId);
    GuardarConfiguracion(dm, kCompanyCtrl, a.companyCtrl);
    unidad.Confirmar();
}

} // namespace vts
