#include "RegistroReloj.h"

#include "Esquema.h"
#include "General.h"

#include "ConexionTerminal.h"
#include "DModPrincipal.h"
#include "ErrorBD.h"

#include <cstring>
#include <string_view>

namespace vts {

TValoresMarcaje DecodificarRegistroReloj(const void* registro) {
    const auto* p = static_cast<const unsigned char*>(registro);
    uint64_t codigo = 0;
    int32_t tipo = 0;
    // Little-endian on the wire of the library; assembled by hand so the host's order does not matter.
    for (int i = 7; i >= 0; --i)
        codigo = (codigo << 8) | p[12 + i];
    uint32_t t = 0;
    for (int i = 3; i >= 0; --i)
        t = (t << 8) | p[8 + i];
    std::memcpy(&tipo, &t, sizeof tipo);
    const char* hora = reinterpret_cast<const char*>(p + 20);
    return {std::to_string(codigo), std::to_string(tipo),
            FechaHoraTerminal(std::string(hora, strnlen(hora, 20)))};
}

namespace {

// The generator value is taken by the insert itself: one call into the engine less per record,
// and a row that fails to store still leaves a gap, as a value read first would.
const std::string kAnadir =
    "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, TIPO_INCIDENCIA, FECHA_HORA) values (" +
    ExpresionSiguienteId(generador::kMarcajes) + ", ?, ?, ?, ?)";
constexpr const char* kContar =
    "select count(*) from MARCAJES where ID_TERMINAL = ? and PERSON_ID = ? and FECHA_HORA = ?";

} // namespace

TGuardaRegistrosReloj::TGuardaRegistrosReloj(TdmPrincipal& dm, int32_t idTerminal)
    : idTerminal_(idTerminal),
      contar_(dm, kContar, {TTipoCampo::Entero, TTipoCampo::Texto, TTipoCampo::FechaHora}),
      anadir_(dm, kAnadir,
              {TTipoCampo::Entero, TTipoCampo::Texto, TTipoCampo::Texto, TTipoCampo::FechaHora}) {}

TGuardaRegistrosReloj::EResultado TGuardaRegistrosReloj::Guardar(const void* registro) {
    return Guardar(DecodificarRegistroReloj(registro));
}

TGuardaRegistrosReloj::EResultado TGuardaRegistrosReloj::Guardar(const TValoresMarcaje& v) {
    // The punch type is no part of the key: the first type stored for a person and time stays.
    const TValor terminal(idTerminal_), persona(v.personId), hora(v.fechaHora);
    if (contar_.Escalar({terminal, persona, hora}) != 0) return EResultado::YaGuardado;
    try {
        anadir_.Ejecutar({terminal, persona, TValor(v.tipoIncidencia), hora});
        return EResultado::Anadido;
    } catch (const ErrorBD& e) {
        // Another writer stored the same punch since the count: the engine's unique key refused
        // this copy, so the punch is safe in the store.
        if (std::string_view(e.what()).find(kRestriccionMarcajeUnico) != std::string_view::npos)
            return EResultado::YaGuardado;
        // The download goes on with the next record; the caller keeps the terminal's marks.
        ultimoFallo_ = e.what();
        return EResultado::Fallido;
    }
}

} // namespace vts
