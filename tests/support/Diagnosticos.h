#pragma once
// The diagnostics channel's lines collected for one scope; the previous sink is put back when the
// scope ends, also when a failed assertion ends the test early.
#include "Diagnostico.h"

#include <string>
#include <vector>

namespace vts::test {

struct TDiagnosticos {
    std::vector<std::string> lineas;
    diag::TSumidero anterior;
    TDiagnosticos() {
        anterior = diag::FijarSumidero([this](diag::ENivel, const std::string& l) { lineas.push_back(l); });
    }
    ~TDiagnosticos() { diag::FijarSumidero(anterior); }
    TDiagnosticos(const TDiagnosticos&) = delete;
    TDiagnosticos& operator=(const TDiagnosticos&) = delete;
    bool Contiene(const std::string& texto) const {
        for (const auto& l : lineas)
            if (l.find(texto) != std::string::npos) return true;
        return false;
    }
};

} // namespace vts::test
