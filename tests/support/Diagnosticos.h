#pragma once
// The diagnostics channel's lines collected for one scope; the previous sink is put back when the
// scope ends, also when a failed assertion ends the test early.
#include "Diagnostico.h"

#include <string>
#include <vector>

namespace vts::test {

struct Diagnosticos {
    std::vector<std::string> lineas;
    diag::Sumidero anterior;
    Diagnosticos() {
        anterior = diag::FijarSumidero([this](diag::Nivel, const std::string& l) { lineas.push_back(l); });
    }
    ~Diagnosticos() { diag::FijarSumidero(anterior); }
    Diagnosticos(const Diagnosticos&) = delete;
    Diagnosticos& operator=(const Diagnosticos&) = delete;
    bool Contiene(const std::string& texto) const {
        for (const auto& l : lineas)
            if (l.find(texto) != std::string::npos) return true;
        return false;
    }
};

} // namespace vts::test
