#include "AvisosDescarga.h"

#include <iostream>

namespace vts {

void AvisoDescarga(std::string_view texto) {
    std::cerr << texto << std::endl;
}

} // namespace vts
