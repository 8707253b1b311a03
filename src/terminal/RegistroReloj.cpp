#include "RegistroReloj.h"

#include "ConexionTerminal.h"
#include "DModPrincipal.h"

#include <cstring>
#include <exception>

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

TGuardaRegistrosReloj::TGuardaRegistrosReloj(TdmPrincipal& dm, int32_t idTerminal)
    : dm_(dm), idTerminal_(idTerminal),
      contar_(dm, "select count(*) from MARCAJES where ID_TERMINAL = ? and PERSON_ID = ? and FECHA_HORA = ?",
              {TTipoCampo::Entero, TTipoCampo::Texto, TTipoCampo::FechaHora}),
      siguienteId_(dm, "select gen_id(GEN_MARCAJES, 1) from rdb$database", {}) {}

bool TGuardaRegistrosReloj::Guardar(const void* registro) {
    return Guardar(DecodificarRegistroReloj(registro));
}

bool TGuardaRegistrosReloj::Guardar(const TValoresMarcaje& v) {
    // The punch type is no part of the key: the first type stored for a person and time stays.
    if (contar_.Escalar({TValor(idTerminal_), TValor(v.personId), TValor(v.fechaHora)}) != 0) return false;
    TTablaCursor& tb = dm_.tbMarcajes;
    try {
        const int64_t id = siguienteId_.Escalar({});
        tb.Anadir();
        tb.Asignar("ID", TValor(id));
        tb.Asignar("ID_TERMINAL", TValor(idTerminal_));
        tb.Asignar("PERSON_ID", TValor(v.personId));
        tb.Asignar("TIPO_INCIDENCIA", TValor(v.tipoIncidencia));
        tb.Asignar("FECHA_HORA", TValor(v.fechaHora));
        tb.Post();
        return true;
    } catch (const std::exception&) {
        // A record that cannot be added is skipped; the download goes on.
        tb.Cancelar();
        return false;
    }
}

} // namespace vts
