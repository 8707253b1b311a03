/*
 * Passes a download's warning text to diag::Aviso under "descarga".
 */
#include "AvisosDescarga.h"

#include "Diagnostico.h"

namespace vts {

void AvisoDescarga(std::string_view texto) {
    diag::Aviso("descarga", texto);
}

} // namespace vts
