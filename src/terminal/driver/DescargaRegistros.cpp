#include "DescargaRegistros.h"

#include "ComandosAnviz.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vts::anviz {

namespace {

struct LiberarMalloc {
    void operator()(void* p) const { std::free(p); }
};

void Escribir32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

void EscribirRegistroReloj(const TRegistroAnviz& r, std::span<std::uint8_t, kTamRegistroReloj> d) {
    std::fill(d.begin(), d.end(), std::uint8_t{0});
    d[0] = r.copia;
    d[1] = r.tipo;
    Escribir32(&d[4], static_cast<std::uint32_t>(r.codigoUsuario));
    Escribir32(&d[8], static_cast<std::uint32_t>(r.Estado()));
    Escribir32(&d[12], static_cast<std::uint32_t>(r.codigoUsuario));
    Escribir32(&d[16], static_cast<std::uint32_t>(r.codigoUsuario >> 32));
    const std::string texto = TextoFecha(r.Fecha());
    std::memcpy(&d[20], texto.data(), std::min<std::size_t>(texto.size(), 19));
}

bool TDescargaRegistros::Iniciar(TSesionAnviz& sesion) {
    TRecuentos recuentos;
    if (LeerRecuentos(sesion, recuentos) != EResultadoComando::Correcto) {
        terminada_ = true;
        return false;
    }
    total_ = soloNuevos_ ? recuentos.nuevos : recuentos.todos;
    std::vector<TRegistroAnviz> pagina;
    const auto parametro = soloNuevos_ ? EPaginaRegistros::Nuevos : EPaginaRegistros::Todos;
    if (LeerPaginaRegistros(sesion, parametro, kRegistrosPorPagina, pagina) != EResultadoComando::Correcto) {
        terminada_ = true;
        return false;
    }
    primeraPagina_ = std::move(pagina);
    return true;
}

std::int32_t TDescargaRegistros::Progreso(TSesionAnviz& sesion, std::int32_t& total, std::int32_t& cuenta,
                                          void*& registros) {
    total = static_cast<std::int32_t>(std::min<std::uint32_t>(total_, 0x7FFFFFFF));
    cuenta = 0;
    registros = nullptr;
    if (terminada_) return 0;

    std::vector<TRegistroAnviz> trozo;
    bool ultimo = false;
    for (int leidas = 0; leidas < paginasPorTrozo_ && !ultimo; ++leidas) {
        std::vector<TRegistroAnviz> pagina;
        if (primeraPagina_) {
            pagina = std::move(*primeraPagina_);
            primeraPagina_.reset();
        } else if (LeerPaginaRegistros(sesion, EPaginaRegistros::Siguiente, kRegistrosPorPagina, pagina) !=
                   EResultadoComando::Correcto) {
            // Whether the terminal moved its cursor is unknown, so no page is guessed at: records not
            // delivered stay new and come with the next download.
            terminada_ = true;
            if (trozo.empty()) return 0;
            break;
        }
        const bool corta = pagina.size() < kRegistrosPorPagina;
        trozo.insert(trozo.end(), pagina.begin(), pagina.end());
        // The 0x3C total bounds the download, so a terminal that keeps sending full pages cannot
        // keep the caller polling forever; anything past it stays new for the next download.
        ultimo = corta || entregados_ + trozo.size() >= total_;
    }

    if (!trozo.empty()) {
        std::unique_ptr<void, LiberarMalloc> bloque(std::calloc(trozo.size(), kTamRegistroReloj));
        if (!bloque) {
            terminada_ = true;
            return 0;
        }
        auto* bytes = static_cast<std::uint8_t*>(bloque.get());
        for (std::size_t i = 0; i < trozo.size(); ++i)
            EscribirRegistroReloj(trozo[i], std::span<std::uint8_t, kTamRegistroReloj>(
                                                bytes + i * kTamRegistroReloj, kTamRegistroReloj));
        registros = bloque.release();
    }
    cuenta = static_cast<std::int32_t>(trozo.size());
    entregados_ += static_cast<std::uint32_t>(trozo.size());
    if (ultimo || terminada_) {
        terminada_ = true;
        return 1;
    }
    return 2;
}

} // namespace vts::anviz
