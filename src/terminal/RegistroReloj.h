#pragma once
// The library's 40-byte clock records: their punch values, and storing one as a pending MARCAJES
// row of a terminal unless that punch (terminal, person, time) is stored already.
#include "AnvizAtt.h"
#include "FechaHora.h"
#include "RepositorioMarcajes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vts {

class TdmPrincipal;

inline constexpr std::size_t kBytesRegistroReloj = CKT_TAM_REGISTRO_RELOJ;

// `registro` points at one record of a chunk (kBytesRegistroReloj bytes). The person is read from
// the full user code at offset 12, not from the 32-bit copy at offset 4, so a code wider than 32
// bits never becomes another person's number; the time is FechaHoraTerminal of its time text.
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
    // The same for up to kMarcajesPorBloque punches, in order: on a server's store with one
    // statement when the store takes them all (TAltaMarcajes::AnadirBloque), else, or when it
    // refuses one, a punch at a time, so each outcome is as Guardar gives it, UltimoFallo() holds the text of
    // the block's first refused punch, and a failing duplicate count throws.
    [[nodiscard]] std::vector<EResultado> Guardar(std::span<const TValoresMarcaje> valores);
    // How many records a download hands to that Guardar at once: a block where one statement
    // stores it, else one, so that a cancellation is seen before every record as before.
    [[nodiscard]] std::size_t RegistrosPorGuardado() const {
        return alta_.BloqueEnUnaSentencia() ? kMarcajesPorBloque : 1;
    }
    const std::string& UltimoFallo() const { return ultimoFallo_; }

  private:
    std::string ultimoFallo_;
    TAltaMarcajes alta_;
};

} // namespace vts
