/*
 * Answers the commands of the emulated terminal from a TAlmacenMarcajes, with injected faults
 * taken from `fallos_`. Atender drops frames for other device ids and handles sign-in. When a
 * password is set, it refuses every other command until sign-in succeeds, then passes the rest to
 * their handlers. The record download keeps its state between calls: the cursor, the pages served,
 * the last page's bytes and the count of records served. Parameters 1 and 2 start a download, 0
 * continues it and 0x10 resends the last page. Every reply passes through Responder, which can
 * replace the frame with random bytes or corrupt it.
 */
#include "AtencionComandos.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace vts::anviz {

namespace {

void Agregar24(std::vector<std::uint8_t>& v, std::size_t x) {
    // The value is saturated to 24 bits, then written big-endian: 300 gives 00 01 2C, and anything
    // above 0xFFFFFF gives FF FF FF.
    x = std::min<std::size_t>(x, 0xFFFFFF);
    v.push_back(static_cast<std::uint8_t>(x >> 16));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

std::vector<std::uint8_t> InfoBasica() {
    // An 8-byte version text is followed by the ten fields below, for 18 bytes in all.
    std::vector<std::uint8_t> d = {'E', 'M', 'U', '1', '.', '0', '0', 0};
    const std::uint8_t resto[] = {0,
                                  0,
                                  0,
                                  /*sleep*/ 0,
                                  /*volume*/ 3,
                                  /*language*/ 4,
                                  /*date format*/ 0x20,
                                  /*state*/ 0,
                                  /*language flag*/ 0,
                                  /*command version*/ 2};
    d.insert(d.end(), std::begin(resto), std::end(resto));
    return d;
}

// This machine's local wall time in seconds of the terminals' own count.
long long SegundosLocalesAhora() {
    const std::time_t ahora = std::time(nullptr);
    std::tm t{};
    localtime_r(&ahora, &t);
    const auto s =
        SegundosAnvizDeFecha({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec});
    // Gives 0 when the local date cannot be expressed in the terminals' count.
    return s ? static_cast<long long>(*s) : 0;
}

// This machine's local wall time, shifted by the terminal's offset (6 bytes of 0x38).
std::vector<std::uint8_t> FechaHoraActual(long desfase) {
    // Clamping to the uint32 range keeps the cast defined when the offset pushes the time before
    // the start of the count or past its end.
    const long long s = std::clamp<long long>(SegundosLocalesAhora() + desfase, 0, UINT32_MAX);
    const TFechaCivil f = FechaDeSegundosAnviz(static_cast<std::uint32_t>(s));
    return {static_cast<std::uint8_t>(f.anio - 2000), static_cast<std::uint8_t>(f.mes),
            static_cast<std::uint8_t>(f.dia),         static_cast<std::uint8_t>(f.hora),
            static_cast<std::uint8_t>(f.minuto),      static_cast<std::uint8_t>(f.segundo)};
}

// The offset that makes the clock show `d` (6 bytes of 0x39) now; nullopt for an invalid value or
// one the terminals' second count cannot hold.
std::optional<long> DesfasePara(const std::vector<std::uint8_t>& d) {
    if (d.size() != 6) return std::nullopt;
    // The bytes are the year since 2000, the month, day, hour, minute and second. The result is
    // the request minus now, which FechaHoraActual adds back later; asking for an hour ahead
    // stores 3600.
    const auto pedido = SegundosAnvizDeFecha({2000 + d[0], d[1], d[2], d[3], d[4], d[5]});
    if (!pedido) return std::nullopt;
    return static_cast<long>(static_cast<long long>(*pedido) - SegundosLocalesAhora());
}

} // namespace

std::vector<std::uint8_t> TAtencionComandos::Responder(std::uint8_t comando, std::uint8_t ret,
                                                       const std::vector<std::uint8_t>& datos) {
    if (fallos_.basura) {
        // 11 to 50 random bytes replace the whole frame.
        std::vector<std::uint8_t> basura(11 + azar_() % 40);
        for (auto& b : basura)
            b = static_cast<std::uint8_t>(azar_());
        return basura;
    }
    auto trama = ConstruirRespuesta(dispositivo_, comando, ret, datos);
    bool danar = fallos_.crcErroneo;
    // paginasDanadas is a countdown, so that many record replies in a row are corrupted.
    if (comando == kCmdRegistros && fallos_.paginasDanadas > 0) {
        --fallos_.paginasDanadas;
        danar = true;
    }
    // paginasServidas_ does not move on a 0x10 resend, so a resend of the chosen page is corrupted
    // again.
    if (comando == kCmdRegistros && fallos_.paginaDanada > 0 && paginasServidas_ == fallos_.paginaDanada)
        danar = true;
    // Inverting the last byte breaks the frame's check.
    if (danar) trama.back() ^= 0xFF;
    return trama;
}

TAccion TAtencionComandos::Atender(const TTrama& comando) {
    // A terminal on a shared line answers only its own id or the broadcast id 0.
    if (comando.esRespuesta || (comando.dispositivo != 0 && comando.dispositivo != dispositivo_)) return {};
    if (comando.codigo == kCmdIdentificacion) {
        // A unit without a password does not answer a sign-in at all.
        if (fallos_.clave.empty()) return {};
        // Reads at most 12 bytes of a field, stopping at the first zero byte, so shorter names are
        // zero-padded.
        const auto campo = [&](std::size_t desde) {
            std::string t;
            for (std::size_t i = desde; i < desde + 12 && i < comando.datos.size() && comando.datos[i]; ++i)
                t += static_cast<char>(comando.datos[i]);
            return t;
        };
        // A failed sign-in also clears an earlier success. The data must be exactly 24 bytes: the
        // user in the first 12 bytes and the password in the last 12.
        identificado_ =
            comando.datos.size() == 24 && campo(0) == fallos_.usuario && campo(12) == fallos_.clave;
        return {Responder(comando.codigo, identificado_ ? kRetCorrecto : kRetFallo)};
    }
    if (!fallos_.clave.empty() && !identificado_) return {Responder(comando.codigo, kRetFallo)};
    switch (comando.codigo) {
    case kCmdInfoBasica:
        return {Responder(comando.codigo, kRetCorrecto, InfoBasica())};
    case kCmdFechaHora:
        return {Responder(comando.codigo, kRetCorrecto, FechaHoraActual(fallos_.desfaseReloj))};
    case kCmdFijarFechaHora: {
        const auto desfase = DesfasePara(comando.datos);
        if (desfase) fallos_.desfaseReloj = *desfase;
        return {Responder(comando.codigo, desfase ? kRetCorrecto : kRetFallo)};
    }
    case kCmdRecuentos: {
        if (fallos_.rechazarInicio) return {Responder(comando.codigo, kRetFallo)};
        // Announces registrosDeMas records fewer than stored, floored at zero: with 10 stored and
        // 3 taken off, 7 is announced.
        const auto anunciar = [&](std::size_t n) {
            return static_cast<std::size_t>(std::max<long>(0, static_cast<long>(n) - fallos_.registrosDeMas));
        };
        std::vector<std::uint8_t> d;
        // The six 24-bit fields are the user count, three zeros, all records and new records,
        // making 18 bytes.
        for (std::size_t x : {almacen_.Usuarios(), std::size_t{0}, std::size_t{0}, std::size_t{0},
                              anunciar(almacen_.Total()), anunciar(almacen_.Nuevos())})
            Agregar24(d, x);
        return {Responder(comando.codigo, kRetCorrecto, d)};
    }
    case kCmdRegistros:
        return Registros(comando.datos);
    case kCmdBorrarRegistros:
        return Borrar(comando.datos);
    default:
        return {Responder(comando.codigo, kRetFallo)};
    }
}

TAccion TAtencionComandos::Registros(const std::vector<std::uint8_t>& datos) {
    // The data is a parameter byte and a page size between 1 and 25.
    if (datos.size() != 2 || datos[1] < 1 || datos[1] > 25) return {Responder(kCmdRegistros, kRetFallo)};
    const std::uint8_t parametro = datos[0];
    if (parametro == 0x10) {
        // A resend fails when no page is remembered, for example after an empty page answered with
        // a non-correct code.
        if (!ultimaPagina_) return {Responder(kCmdRegistros, kRetFallo)};
        return {Responder(kCmdRegistros, kRetCorrecto, *ultimaPagina_)};
    }
    if (parametro == 0x01 || parametro == 0x02) {
        descargaIniciada_ = true;
        // Starting again resets the cursor and the page count, so a new download always begins
        // from the start.
        soloNuevos_ = parametro == 0x02 && !fallos_.nuevosComoTodos;
        cursor_ = 0;
        paginasServidas_ = 0;
    } else if (parametro != 0x00 || !descargaIniciada_) {
        return {Responder(kCmdRegistros, kRetFallo)};
    }
    // Once the cut count is reached, every later page request gets an empty reply with the same
    // flag the final return sets from `cortar`.
    if (fallos_.cortarTrasRegistros >= 0 && servidos_ >= fallos_.cortarTrasRegistros) return {{}, true};

    ++paginasServidas_;
    // With repetirPagina set to 2, the third request gets the second page's bytes again. The
    // cursor stays where it was, so the request after that continues normally.
    if (fallos_.repetirPagina > 0 && paginasServidas_ == fallos_.repetirPagina + 1 && ultimaPagina_)
        return {Responder(kCmdRegistros, kRetCorrecto, *ultimaPagina_)};
    TAlmacenMarcajes::TPagina pagina;
    // After finTrasPaginas pages every page is empty and the cursor stays put.
    if (fallos_.finTrasPaginas > 0 && paginasServidas_ > fallos_.finTrasPaginas) {
        pagina.siguiente = cursor_; // the unit says it has nothing more
    } else if (fallos_.ordenInverso) {
        // In reverse mode cursor_ holds the count of matching records already passed from the
        // newest, not a storage index.
        pagina = almacen_.PaginaInversa(cursor_, soloNuevos_, datos[1]);
    } else {
        pagina = almacen_.Pagina(cursor_, soloNuevos_, datos[1]);
    }
    cursor_ = pagina.siguiente;
    auto registros = pagina.registros;
    if (fallos_.registroDuplicado && registros.size() > 1) {
        // Only once, and only on a page of at least two records: the last record becomes a copy of
        // the first.
        registros.back() = registros.front();
        fallos_.registroDuplicado = false;
    }
    if (registros.empty() && fallos_.retVacio != kRetCorrecto) {
        ultimaPagina_.reset();
        return {Responder(kCmdRegistros, fallos_.retVacio)};
    }
    // The first byte is the record count, then each encoded record follows, padded to tamRegistro
    // with filler bytes.
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(registros.size())};
    for (const auto& r : registros) {
        const auto bytes = CodificarRegistro(r);
        d.insert(d.end(), bytes.begin(), bytes.end());
        // Newer models append temperature/mask data to each record.
        for (std::size_t i = kTamRegistroAnviz; i < fallos_.tamRegistro; ++i)
            d.push_back(static_cast<std::uint8_t>(0xE0 + i));
    }
    // The count byte then claims one record more than the page carries.
    if (fallos_.paginaIncoherente == paginasServidas_ && !registros.empty()) ++d[0];
    // These bytes are what a 0x10 request resends.
    ultimaPagina_ = d;
    servidos_ += static_cast<long>(registros.size());
    // Added once, on the first page of a download, after that page is built.
    if (parametro != 0x00 && fallos_.agregarDuranteDescarga) {
        almacen_.Agregar(*fallos_.agregarDuranteDescarga);
        fallos_.agregarDuranteDescarga.reset();
    }
    // The page that reaches the cut count is still sent, with the flag set.
    const bool cortar = fallos_.cortarTrasRegistros >= 0 && servidos_ >= fallos_.cortarTrasRegistros;
    return {Responder(kCmdRegistros, kRetCorrecto, d), cortar};
}

TAccion TAtencionComandos::Borrar(const std::vector<std::uint8_t>& datos) {
    // Clients send 1 to 4 bytes: the type, then the count big-endian in what follows.
    if (datos.empty() || datos.size() > 4 || fallos_.rechazarBorrado)
        return {Responder(kCmdBorrarRegistros, kRetFallo)};
    std::size_t n = 0;
    // Bytes 1 to 3 form the count big-endian: {0x02, 0x01, 0x00} gives 256. A single type byte
    // gives n = 0.
    for (std::size_t i = 1; i < datos.size(); ++i)
        n = (n << 8) | datos[i];
    std::size_t afectados = 0;
    // Type 0 deletes every record, type 1 clears every new mark, and type 2 clears the first n new
    // marks. The reply carries the affected count in 24 bits.
    switch (datos[0]) {
    case 0x00:
        afectados = almacen_.BorrarTodos();
        break;
    case 0x01:
        afectados = almacen_.LimpiarMarcas();
        break;
    case 0x02:
        afectados = almacen_.LimpiarMarcas(n);
        break;
    default:
        return {Responder(kCmdBorrarRegistros, kRetFallo)};
    }
    std::vector<std::uint8_t> d;
    Agregar24(d, afectados);
    return {Responder(kCmdBorrarRegistros, kRetCorrecto, d)};
}

} // namespace vts::anviz
