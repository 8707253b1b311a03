#pragma once
// TC_B frames: building command and answer frames, and an incremental reader that finds frames in
// a byte stream. The protocol has no escaping, so 0xA5 may occur anywhere inside a frame; a
// candidate is accepted only when its length and CRC check out, otherwise the reader moves one byte
// on and looks for the next 0xA5.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vts::anviz {

inline constexpr std::uint8_t kStx = 0xA5;
inline constexpr std::size_t kMaxDatos = 0xFFFF;
inline constexpr std::uint8_t kAck = 0x80; // answer code = command + 0x80

inline constexpr std::uint8_t kCmdIdentificacion = 0x04; // sign-in with the communication password
inline constexpr std::uint8_t kCmdInfoBasica = 0x30;
inline constexpr std::uint8_t kCmdFechaHora = 0x38;
inline constexpr std::uint8_t kCmdFijarFechaHora = 0x39;
inline constexpr std::uint8_t kCmdRecuentos = 0x3C;
inline constexpr std::uint8_t kCmdRegistros = 0x40;
inline constexpr std::uint8_t kCmdBorrarRegistros = 0x4E;

inline constexpr std::uint8_t kRetCorrecto = 0x00;
inline constexpr std::uint8_t kRetFallo = 0x01;
inline constexpr std::uint8_t kRetVacio = 0x05;

struct TTrama {
    std::uint32_t dispositivo = 0;
    std::uint8_t codigo = 0;  // CMD, or ACK for an answer
    bool esRespuesta = false; // code >= 0x80: the frame carries a RET byte
    std::uint8_t ret = 0;
    std::vector<std::uint8_t> datos;
};

std::vector<std::uint8_t> ConstruirComando(std::uint32_t dispositivo, std::uint8_t comando,
                                           std::span<const std::uint8_t> datos = {});
// `comando` is the command being answered; the ACK byte becomes comando + 0x80.
std::vector<std::uint8_t> ConstruirRespuesta(std::uint32_t dispositivo, std::uint8_t comando,
                                             std::uint8_t ret, std::span<const std::uint8_t> datos = {});

enum class EEventoLectura {
    Trama,            // a complete frame whose CRC checks out
    CrcErroneo,       // a candidate frame failed its CRC; only the header fields are filled
    LongitudExcesiva, // a candidate announced more DATA than the reader accepts; header only
};

struct TEventoLectura {
    EEventoLectura tipo = EEventoLectura::Trama;
    TTrama trama;
};

class TLectorTramas {
  public:
    // `maxDatos` bounds the DATA a frame may announce, so that a garbled LEN cannot make the reader
    // wait for (or buffer) tens of kilobytes.
    explicit TLectorTramas(std::size_t maxDatos = kMaxDatos) : maxDatos_(maxDatos) {}

    void Agregar(std::span<const std::uint8_t> bytes);
    // The next frame or rejection found in the buffered bytes; nullopt when more bytes are needed.
    std::optional<TEventoLectura> Siguiente();
    void Vaciar();
    void FijarMaxDatos(std::size_t maxDatos) { maxDatos_ = maxDatos; }
    std::size_t Pendientes() const { return buffer_.size() - inicio_; }

  private:
    enum class EEstadoCandidato { Incompleto, Valido, CrcErroneo, Largo };
    struct TCandidato {
        EEstadoCandidato estado = EEstadoCandidato::Incompleto;
        TTrama trama;
        std::size_t total = 0;
    };
    TCandidato Analizar(std::size_t pos) const;

    std::vector<std::uint8_t> buffer_;
    std::size_t inicio_ = 0;
    std::size_t maxDatos_;
};

enum class EValidacion {
    Valida,
    OtroDispositivo, // CH differs from the terminal addressed
    OtroCodigo,      // not the answer to this command (ACK mismatch or a command-format frame)
    ErrorTerminal,   // the right answer, but RET != 0
};

// `dispositivo` 0 addresses every terminal, so any CH is accepted then.
EValidacion ValidarRespuesta(const TTrama& trama, std::uint32_t dispositivo, std::uint8_t comando);
// True when the header fields identify the answer to `comando` from `dispositivo`.
bool EsCabeceraDeRespuesta(const TTrama& trama, std::uint32_t dispositivo, std::uint8_t comando);

} // namespace vts::anviz
