// The terminal frame reader fed an arbitrary byte stream in arbitrary slices, and every record page
// it accepts decoded. A frame the reader accepts must come out the same when built again, and a
// record must survive encoding.
#include "protocol/RegistroAnviz.h"
#include "protocol/Trama.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace vts::anviz;

namespace {

void Exigir(bool condicion) {
    if (!condicion) std::abort();
}

void ComprobarTrama(const TTrama& t) {
    if (t.esRespuesta) {
        const auto bytes =
            ConstruirRespuesta(t.dispositivo, static_cast<std::uint8_t>(t.codigo - kAck), t.ret, t.datos);
        TLectorTramas otro;
        otro.Agregar(bytes);
        const auto e = otro.Siguiente();
        Exigir(e && e->tipo == EEventoLectura::Trama && e->trama.datos == t.datos && e->trama.ret == t.ret &&
               e->trama.dispositivo == t.dispositivo);
    }
    // A record page: a count byte, then 14-byte records.
    if (t.codigo == kCmdRegistros + kAck && !t.datos.empty()) {
        const std::size_t n = t.datos[0];
        for (std::size_t i = 0; i < n && 1 + (i + 1) * kTamRegistroAnviz <= t.datos.size(); ++i) {
            const std::span<const std::uint8_t, kTamRegistroAnviz> bytes(
                t.datos.data() + 1 + i * kTamRegistroAnviz, kTamRegistroAnviz);
            const TRegistroAnviz r = DecodificarRegistro(bytes);
            Exigir(DecodificarRegistro(CodificarRegistro(r)) == r);
            const TFechaCivil f = r.Fecha();
            Exigir(f.mes >= 1 && f.mes <= 12 && f.dia >= 1 && f.dia <= 31 && f.hora < 24 && f.minuto < 60 &&
                   f.segundo < 60);
            (void)TextoFecha(f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
    if (tam < 2) return 0;
    // The first byte picks the slice size and the reader's DATA bound, as different links would.
    const std::size_t corte = 1 + (datos[0] & 0x1F);
    TLectorTramas lector(datos[1] & 1 ? kMaxDatos : 64 + datos[1]);
    std::span<const std::uint8_t> resto(datos + 2, tam - 2);
    while (!resto.empty()) {
        const std::size_t n = std::min(corte, resto.size());
        lector.Agregar(resto.first(n));
        resto = resto.subspan(n);
        while (auto e = lector.Siguiente())
            if (e->tipo == EEventoLectura::Trama) ComprobarTrama(e->trama);
    }
    return 0;
}
