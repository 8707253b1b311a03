#include "RegistroReloj.h"

#include "ConexionTerminal.h"
#include "ErrorBD.h"

#include <cstring>
#include <utility>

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

TGuardaRegistrosReloj::TGuardaRegistrosReloj(TdmPrincipal& dm, int32_t idTerminal) : alta_(dm, idTerminal) {}

TGuardaRegistrosReloj::EResultado TGuardaRegistrosReloj::Guardar(const void* registro) {
    return Guardar(DecodificarRegistroReloj(registro));
}

TGuardaRegistrosReloj::EResultado TGuardaRegistrosReloj::Guardar(const TValoresMarcaje& v) {
    // The punch type is no part of the key: the first type stored for a person and time stays.
    try {
        return alta_.AnadirSiFalta(v.personId, v.tipoIncidencia, v.fechaHora) ? EResultado::Anadido
                                                                              : EResultado::YaGuardado;
    } catch (const TErrorBD&) {
        // Refused, and the statement left nothing behind: the look-up and the insert again on their
        // own tell a failing look-up (which escapes) from a refused insert (which is reported).
    }
    if (alta_.Existe(v.personId, v.fechaHora)) return EResultado::YaGuardado;
    try {
        alta_.Anadir(v.personId, v.tipoIncidencia, v.fechaHora);
        return EResultado::Anadido;
    } catch (const TErrorBD& e) {
        // Another writer stored the same punch since the count: the engine's unique key refused
        // this copy, so the punch is safe in the store.
        if (TAltaMarcajes::EsCopiaRechazada(e.what())) return EResultado::YaGuardado;
        // The download goes on with the next record; the caller keeps the terminal's marks.
        ultimoFallo_ = e.what();
        return EResultado::Fallido;
    }
}

std::vector<TGuardaRegistrosReloj::EResultado>
TGuardaRegistrosReloj::Guardar(std::span<const TValoresMarcaje> valores) {
    std::vector<EResultado> r;
    r.reserve(valores.size());
    if (alta_.BloqueEnUnaSentencia()) {
        try {
            for (const bool anadido : alta_.AnadirBloque(valores))
                r.push_back(anadido ? EResultado::Anadido : EResultado::YaGuardado);
            return r;
        } catch (const TErrorBD&) {
            // The block left nothing behind: a punch at a time tells the refused one and why.
        }
    }
    std::string primerFallo;
    for (const TValoresMarcaje& v : valores) {
        r.push_back(Guardar(v));
        if (r.back() == EResultado::Fallido && primerFallo.empty()) primerFallo = ultimoFallo_;
    }
    if (!primerFallo.empty()) ultimoFallo_ = std::move(primerFallo);
    return r;
}

} // namespace vts
