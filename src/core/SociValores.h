#pragma once
// Conversion between the data layer's values and SOCI's; internal to the core library.
#include "Valor.h"

#include <soci/soci.h>

namespace vts::soci_valores {

TValor Leer(const soci::row& fila, std::size_t i);

} // namespace vts::soci_valores
