#pragma once
// The company's settings as the configuration dialog saves them: the period and the two codes,
// stored together or not at all.
#include <string>

namespace vts {

class TdmPrincipal;

struct TAjustesEmpresa {
    int periodoMinutos = 0;
    std::string companyId;
    std::string companyCtrl; // in clear; stored protected
};

// One unit of work: a refused write leaves the three settings as they were. Throws TErrorBD (the
// store) or TErrorFicheroClave (the control code cannot be protected) before anything is kept.
void GuardarAjustesEmpresa(TdmPrincipal& dm, const TAjustesEmpresa& ajustes);

} // namespace vts
