// Date and time texts: whatever the readers accept must be written back as the same text, and the
// terminal's second counter must convert both ways.
#include "FechaHora.h"
#include "protocol/RegistroAnviz.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void Exigir(bool condicion) {
    if (!condicion) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
    const std::string texto(reinterpret_cast<const char*>(datos), tam);

    if (const auto f = vts::anviz::LeerTextoFecha(texto)) {
        Exigir(vts::anviz::TextoFecha(*f) == texto);
        if (const auto s = vts::anviz::SegundosAnvizDeFecha(*f))
            Exigir(vts::anviz::FechaDeSegundosAnviz(*s) == *f);
    }
    if (tam >= 4) {
        std::uint32_t s;
        std::memcpy(&s, datos, 4);
        const auto f = vts::anviz::FechaDeSegundosAnviz(s);
        Exigir(vts::anviz::SegundosAnvizDeFecha(f) == s);
        Exigir(vts::anviz::LeerTextoFecha(vts::anviz::TextoFecha(f)) == f);
    }

    vts::TFechaHora fh;
    if (vts::LeerFechaHoraISO(texto, fh)) {
        vts::TFechaHora otra;
        Exigir(vts::LeerFechaHoraISO(vts::FechaHoraISO(fh), otra));
        Exigir(vts::FechaHoraISO(otra) == vts::FechaHoraISO(fh));
        (void)vts::FechaHoraSQL(fh);
        (void)vts::FechaISO(fh);
        (void)vts::HoraISO(fh);
    }
    return 0;
}
