/*
 * Builds TC_B command and answer frames and extracts frames from a byte stream. A frame is STX,
 * the 4-byte device number big-endian, the code (plus RET for answers), a 16-bit big-endian LEN,
 * DATA, and a CRC over everything before it sent low byte first. TLectorTramas keeps received
 * bytes in buffer_ with inicio_ at the first unconsumed one: Agregar appends, Siguiente finds the
 * next STX and asks Analizar whether a complete, CRC-valid frame starts there, and
 * ValidarRespuesta or EsCabeceraDeRespuesta match a frame to the command sent.
 */
#include "Trama.h"

#include "Crc16.h"

#include <algorithm>

namespace vts::anviz {

namespace {

void AgregarBE32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<std::uint8_t>(x >> s));
}

// Crc16 covers v as it stands, STX through DATA, so the CRC must be computed after DATA is
// appended and before its own bytes; 3 bytes of DATA give LEN bytes 00 03.
void AgregarLongitudYDatos(std::vector<std::uint8_t>& v, std::span<const std::uint8_t> datos) {
    v.push_back(static_cast<std::uint8_t>(datos.size() >> 8));
    v.push_back(static_cast<std::uint8_t>(datos.size()));
    v.insert(v.end(), datos.begin(), datos.end());
    const std::uint16_t crc = Crc16(v);
    v.push_back(static_cast<std::uint8_t>(crc));
    v.push_back(static_cast<std::uint8_t>(crc >> 8));
}

} // namespace

std::vector<std::uint8_t> ConstruirComando(std::uint32_t dispositivo, std::uint8_t comando,
                                           std::span<const std::uint8_t> datos) {
    std::vector<std::uint8_t> v;
    v.reserve(10 + datos.size());
    v.push_back(kStx);
    AgregarBE32(v, dispositivo);
    v.push_back(comando);
    // DATA beyond 0xFFFF bytes is cut so its length still fits the two LEN bytes.
    AgregarLongitudYDatos(v, datos.first(std::min(datos.size(), kMaxDatos)));
    return v;
}

std::vector<std::uint8_t> ConstruirRespuesta(std::uint32_t dispositivo, std::uint8_t comando,
                                             std::uint8_t ret, std::span<const std::uint8_t> datos) {
    std::vector<std::uint8_t> v;
    v.reserve(11 + datos.size());
    v.push_back(kStx);
    AgregarBE32(v, dispositivo);
    v.push_back(static_cast<std::uint8_t>(comando + kAck));
    v.push_back(ret);
    AgregarLongitudYDatos(v, datos.first(std::min(datos.size(), kMaxDatos)));
    return v;
}

void TLectorTramas::Agregar(std::span<const std::uint8_t> bytes) {
    // Consumed bytes are erased only here, when new data arrives, so Siguiente can advance inicio_
    // cheaply between calls.
    if (inicio_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(inicio_));
        inicio_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void TLectorTramas::Vaciar() {
    buffer_.clear();
    inicio_ = 0;
}

TLectorTramas::TCandidato TLectorTramas::Analizar(std::size_t pos) const {
    TCandidato c;
    const std::uint8_t* p = buffer_.data() + pos;
    const std::size_t disponibles = buffer_.size() - pos;
    // Eight bytes are the smallest header (command format); fewer leave the candidate Incompleto.
    if (disponibles < 8) return c;
    c.trama.dispositivo =
        (std::uint32_t{p[1]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 8) | p[4];
    c.trama.codigo = p[5];
    // Answers carry a RET byte before LEN; frames the terminal starts itself (0x7F) do not.
    c.trama.esRespuesta = c.trama.codigo >= kAck;
    const std::size_t cabecera = c.trama.esRespuesta ? 9 : 8;
    if (disponibles < cabecera) return c;
    if (c.trama.esRespuesta) c.trama.ret = p[6];
    // LEN is the last two header bytes: bytes 6-7 in command format, 7-8 after an answer's RET
    // byte.
    const std::size_t longitud = (std::size_t{p[cabecera - 2]} << 8) | p[cabecera - 1];
    // Checked before waiting for the rest, so an oversized LEN is rejected at once instead of
    // holding the reader.
    if (longitud > maxDatos_) {
        c.estado = EEstadoCandidato::Largo;
        return c;
    }
    // An answer with LEN 4 spans 9 + 4 + 2 = 15 bytes.
    c.total = cabecera + longitud + 2;
    if (disponibles < c.total) return c;
    const std::uint16_t esperado = Crc16({p, cabecera + longitud});
    const std::uint16_t recibido = static_cast<std::uint16_t>(p[c.total - 2] | (p[c.total - 1] << 8));
    if (esperado != recibido) {
        c.estado = EEstadoCandidato::CrcErroneo;
        return c;
    }
    c.trama.datos.assign(p + cabecera, p + cabecera + longitud);
    c.estado = EEstadoCandidato::Valido;
    return c;
}

std::optional<TEventoLectura> TLectorTramas::Siguiente() {
    const auto stx = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(inicio_), buffer_.end(), kStx);
    // Bytes before the next STX are noise and are skipped; with no STX left the whole buffer is
    // cleared.
    inicio_ = static_cast<std::size_t>(stx - buffer_.begin());
    if (inicio_ == buffer_.size()) {
        Vaciar();
        return std::nullopt;
    }
    TCandidato c = Analizar(inicio_);
    switch (c.estado) {
    case EEstadoCandidato::Valido:
        inicio_ += c.total;
        return TEventoLectura{EEventoLectura::Trama, std::move(c.trama)};
    case EEstadoCandidato::CrcErroneo:
        // Moving on one byte, not past the announced length, lets a real frame that starts inside
        // the rejected candidate still be found.
        ++inicio_;
        return TEventoLectura{EEventoLectura::CrcErroneo, std::move(c.trama)};
    case EEstadoCandidato::Largo:
        ++inicio_;
        return TEventoLectura{EEventoLectura::LongitudExcesiva, std::move(c.trama)};
    case EEstadoCandidato::Incompleto:
        break;
    }
    // A stray 0xA5 in noise can announce a length that the stream never fills; a complete,
    // CRC-valid frame further on shows that it was noise, so the reader does not wait for it.
    for (std::size_t pos = inicio_ + 1; pos < buffer_.size(); ++pos) {
        if (buffer_[pos] != kStx) continue;
        TCandidato siguiente = Analizar(pos);
        if (siguiente.estado == EEstadoCandidato::Valido) {
            // Jumping past the valid frame drops the incomplete candidate and everything before
            // it.
            inicio_ = pos + siguiente.total;
            return TEventoLectura{EEventoLectura::Trama, std::move(siguiente.trama)};
        }
    }
    // inicio_ stays on the incomplete candidate, so a call after the next Agregar retries it with
    // more bytes.
    return std::nullopt;
}

bool EsCabeceraDeRespuesta(const TTrama& trama, std::uint32_t dispositivo, std::uint8_t comando) {
    // Unlike ValidarRespuesta this ignores RET, so an answer reporting failure still matches.
    return trama.esRespuesta && trama.codigo == static_cast<std::uint8_t>(comando + kAck) &&
           (dispositivo == 0 || trama.dispositivo == dispositivo);
}

EValidacion ValidarRespuesta(const TTrama& trama, std::uint32_t dispositivo, std::uint8_t comando) {
    if (!trama.esRespuesta || trama.codigo != static_cast<std::uint8_t>(comando + kAck))
        return EValidacion::OtroCodigo;
    if (dispositivo != 0 && trama.dispositivo != dispositivo) return EValidacion::OtroDispositivo;
    if (trama.ret != kRetCorrecto) return EValidacion::ErrorTerminal;
    return EValidacion::Valida;
}

} // namespace vts::anviz
