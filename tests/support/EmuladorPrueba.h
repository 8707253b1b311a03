#pragma once
// The emulated terminal most tests want: `marcajes` generated punches, all new, as device `id`.
// For the units that link the emulator (vts_anviz_emulator).
#include "EmuladorAnviz.h"

#include <cstdint>

namespace vts::test {

inline anviz::TOpcionesEmulador OpcionesEmulador(int marcajes, std::uint32_t id = 1) {
    anviz::TOpcionesEmulador o;
    o.generar = marcajes;
    o.idDispositivo = id;
    return o;
}

} // namespace vts::test
