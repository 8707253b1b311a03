// The service's base address: any text is read without a fault, and what is accepted is a host and
// a path that the transport can put in a request, and reads back the same.
#include "DireccionServicio.h"
#include "Exigir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
    const std::string texto(reinterpret_cast<const char*>(datos), tam);
    std::string motivo;
    const auto d = vts::LeerDireccionServicio(texto, &motivo);
    if (!d) {
        Exigir(!motivo.empty(), "a refusal says why");
        return 0;
    }
    Exigir(!d->host.empty(), "a host");
    Exigir(!d->ruta.empty() && d->ruta.front() == '/', "a path from the root");
    for (unsigned char c : d->host + d->ruta)
        Exigir(c > ' ' && c != 0x7f, "nothing that breaks a request line");
    const auto otra = vts::LeerDireccionServicio("https://" + d->host + d->ruta);
    Exigir(otra && otra->host == d->host && otra->ruta == d->ruta, "reads back the same");
    return 0;
}
