// Date and time texts: whatever the readers accept must be written back as the same text, and the
// terminal's second counter must convert both ways.
#include "Exigir.h"
#include "FechaHora.h"
#include "protocol/RegistroAnviz.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
    const std::string texto(reinterpret_cast<const char*>(datos), tam);

    if (const auto f = vts::anviz::LeerTextoFecha(texto)) {
        // The reader also takes a sign in a field ("-0:20:00" reads as 00:20:00), so the text written
        // back may differ from the input; the date it names must not.
        Exigir(vts::anviz::LeerTextoFecha(vts::anviz::TextoFecha(*f)) == f, "anviz text round trip");
        if (const auto s = vts::anviz::SegundosAnvizDeFecha(*f))
            Exigir(vts::anviz::FechaDeSegundosAnviz(*s) == *f, "anviz date to seconds and back");
    }
    if (tam >= 4) {
        std::uint32_t s;
        std::memcpy(&s, datos, 4);
        const auto f = vts::anviz::FechaDeSegundosAnviz(s);
        Exigir(vts::anviz::SegundosAnvizDeFecha(f) == s, "anviz seconds to date and back");
        Exigir(vts::anviz::LeerTextoFecha(vts::anviz::TextoFecha(f)) == f, "anviz date written and read");
    }

    vts::TFechaHora fh;
    if (vts::LeerFechaHoraISO(texto, fh)) {
        vts::TFechaHora otra;
        Exigir(vts::LeerFechaHoraISO(vts::FechaHoraISO(fh), otra), "ISO text written is read");
        Exigir(vts::FechaHoraISO(otra) == vts::FechaHoraISO(fh), "ISO text round trip");
        (void)vts::FechaHoraSQL(fh);
        (void)vts::FechaISO(fh);
        (void)vts::HoraISO(fh);
    }
    return 0;
}
