#pragma once
// The library's 40-byte clock records: their punch values, and storing one as a pending MARCAJES
// row of a terminal unless that punch (terminal, person, time) is stored already.
#include "AnvizAtt.h"
#include "FechaHora.h"
#include "RepositorioMarcajes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vts {

class TdmPrincipal;

inline constexpr std::size_t kBytesRegistroReloj = CKT_TAM_REGISTRO_RELOJ;

struct TValoresMarcaje {
    std::string personId;       // the whole user code in decimal, unsigned
    std::string tipoIncidencia; // the punch type in decimal, signed
    TFechaHora fechaHora;       // FechaHoraTerminal of the record's time text
};

// `registro` points at one record of a chunk (kBytesRegistroReloj bytes). The person is read from
// the full user code at offset 12, not from the 32-bit copy at offset 4, so a code wider than 32
// bits never becomes another person's number.
TValoresMarcaje DecodificarRegistroReloj(const void* registro);

// Stores the records of one download for one terminal row (TAltaMarcajes).
class TGuardaRegistrosReloj {
  public:
    TGuardaRegistrosReloj(TdmPrincipal& dm, int32_t idTerminal);

    enum class EResultado { Anadido, YaGuardado, Fallido };
    // Adds one MARCAJES row, or none when the punch is stored already, with one statement
    // (TAltaMarcajes::AnadirSiFalta). When the store refuses it, the duplicate count and the insert
    // run apart: a failed insert (a constraint, a full disk) is Fallido, with the engine's text kept
    // in UltimoFallo(), so that the download does not clear a record it could not keep; a failing
    // duplicate count throws TErrorBD.
    [[nodiscard]] EResultado Guardar(const void* registro);
    [[nodiscard]] EResultado Guardar(const TValoresMarcaje& valores);
    const std::string& UltimoFallo() const { return ultimoFallo_; }

  private:
    std::string ultimoFallo_;
    TAltaMarcajes alta_;
};

} // namespace vts
