#include "DescargaRegistros.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vts::anviz {

namespace {

struct TLiberarMalloc {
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

EEstadoDescarga TDescargaRegistros::Estado() const {
    if (anomalia_ != EAnomalia::Ninguna) return EEstadoDescarga::Anomala;
    return fin_;
}

void TDescargaRegistros::Fallo(EResultadoComando r, std::size_t tamRegistro) {
    terminada_ = true;
    if (r == EResultadoComando::FormatoNoSoportado) {
        fin_ = EEstadoDescarga::Formato;
        tamRegistro_ = tamRegistro;
    } else {
        fin_ = EEstadoDescarga::Incompleta;
    }
}

void TDescargaRegistros::Revisar(const TPaginaRegistros& pagina) {
    if (pagina.registros.empty()) return;
    tamRegistro_ = pagina.tamRegistro;
    if (pagina.datos == paginaAnterior_ && anomalia_ == EAnomalia::Ninguna)
        anomalia_ = EAnomalia::PaginaRepetida;
    paginaAnterior_ = pagina.datos;
    for (const auto& r : pagina.registros)
        if (!vistos_.Insertar(CodificarRegistro(r)) && anomalia_ == EAnomalia::Ninguna)
            anomalia_ = EAnomalia::RegistroRepetido;
}

bool TDescargaRegistros::Iniciar(TSesionAnviz& sesion) {
    TRecuentos recuentos;
    if (LeerRecuentos(sesion, recuentos) != EResultadoComando::Correcto) {
        terminada_ = true;
        fin_ = EEstadoDescarga::Incompleta;
        return false;
    }
    total_ = soloNuevos_ ? recuentos.nuevos : recuentos.todos;
    vistos_.Reservar(total_);
    // The first page is asked for even when the count is 0: records the count left out (a punch
    // made since it was read, a unit that counts short) would otherwise never come. A terminal with
    // nothing to deliver answers RET 0x01/0x05 or an empty page, which is the normal end.
    TPaginaRegistros pagina;
    const auto parametro = soloNuevos_ ? EPaginaRegistros::Nuevos : EPaginaRegistros::Todos;
    const auto r = LeerPaginaRegistros(sesion, parametro, kRegistrosPorPagina, pagina);
    if (r == EResultadoComando::FormatoNoSoportado) {
        // The download started; what it holds cannot be read, which the caller learns by the state.
        Fallo(r, pagina.tamRegistro);
        return true;
    }
    if (r != EResultadoComando::Correcto) {
        if (total_ == 0) {
            // A quiet terminal that does not answer a page of nothing at all: nothing was announced
            // and nothing came, so the download is empty, as before this page was asked for.
            primeraPagina_.emplace();
            primeraPaginaFinal_ = true;
            return true;
        }
        Fallo(r, 0);
        return false;
    }
    Revisar(pagina);
    primeraPagina_ = std::move(pagina.registros);
    primeraPaginaFinal_ = pagina.finDeDatos;
    return true;
}

std::uint64_t TDescargaRegistros::SinAnunciarMaximos() const {
    return std::max<std::uint64_t>(total_, kSinAnunciarMinimos);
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
        bool finDeDatos = false;
        if (primeraPagina_) {
            pagina = std::move(*primeraPagina_);
            primeraPagina_.reset();
            finDeDatos = primeraPaginaFinal_;
        } else {
            TPaginaRegistros leida;
            const auto r =
                LeerPaginaRegistros(sesion, EPaginaRegistros::Siguiente, kRegistrosPorPagina, leida);
            if (r != EResultadoComando::Correcto) {
                // Whether the terminal moved its cursor is unknown, so no page is guessed at: records
                // not delivered stay new and come with the next download.
                Fallo(r, leida.tamRegistro);
                if (trozo.empty()) return 0;
                break;
            }
            Revisar(leida);
            pagina = std::move(leida.registros);
            finDeDatos = leida.finDeDatos;
        }
        const bool corta = finDeDatos || pagina.size() < kRegistrosPorPagina;
        trozo.insert(trozo.end(), pagina.begin(), pagina.end());
        const std::uint64_t llegados = entregados_ + trozo.size();
        if (corta) {
            // The terminal's end. Before the announced count it is a download cut short: which
            // records are missing cannot be told, so none may be cleared. At or past it, every
            // record the terminal still had (unannounced ones included) has come.
            ultimo = true;
            if (llegados < total_ && fin_ == EEstadoDescarga::EnCurso) fin_ = EEstadoDescarga::Incompleta;
        } else if (llegados >= total_ + SinAnunciarMaximos()) {
            // Full pages far past the count: a unit handing out old records as new, or one that never
            // ends. The polls stop and, as what came cannot be the first N new records, nothing is
            // cleared.
            if (anomalia_ == EAnomalia::Ninguna) anomalia_ = EAnomalia::MasQueAnunciados;
            ultimo = true;
        }
    }

    if (!trozo.empty()) {
        std::unique_ptr<void, TLiberarMalloc> bloque(std::calloc(trozo.size(), kTamRegistroReloj));
        if (!bloque) {
            Fallo(EResultadoComando::SinRespuesta, 0);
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
        if (fin_ == EEstadoDescarga::EnCurso) fin_ = EEstadoDescarga::Completa;
        return 1;
    }
    return 2;
}

} // namespace vts::anviz
