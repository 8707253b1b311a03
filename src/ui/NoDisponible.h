#pragma once
// The box shown by commands whose dialog this version does not have yet.
#include "Interaccion.h"

namespace vts::ui {

inline constexpr const char* kFuncionNoDisponible = "Esta función aún no está disponible.";

inline void FuncionNoDisponible(Interaccion& ui) {
    ui.Mensaje(kFuncionNoDisponible);
}

} // namespace vts::ui
