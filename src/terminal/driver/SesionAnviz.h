#pragma once
// One open link to one terminal and the request/answer exchange over it. Answers carry no sequence
// number, only ACK = CMD + 0x80, so exactly one command is in flight and stale input is dropped
// before each request.
#include "protocol/Trama.h"
#include "protocol/TransporteTramas.h"

#include <cstdint>
#include <memory>
#include <span>

namespace vts::anviz {

enum class EResultadoComando {
    Correcto,
    ErrorTerminal,      // the terminal answered with RET != 0 (the answer holds it)
    SinRespuesta,       // no valid answer within the time-out
    TramaDanada,        // the answer arrived but failed its CRC or announced an absurd length
    RespuestaInvalida,  // a valid frame whose DATA does not fit the command
    EnlaceCaido,        // the link is closed; the session is useless from now on
    FormatoNoSoportado, // records of a size this driver cannot read
};

class TSesionAnviz {
  public:
    TSesionAnviz(std::unique_ptr<TTransporte> transporte, std::uint32_t dispositivo, int msRespuesta);

    // Sends one command and waits for its answer. `maxDatos` is the largest DATA the answer may
    // announce; anything longer is treated as a damaged frame.
    EResultadoComando Ejecutar(std::uint8_t comando, std::span<const std::uint8_t> datos,
                               std::size_t maxDatos, TTrama& respuesta);

    std::uint32_t Dispositivo() const { return dispositivo_; }
    bool Caida() const { return caida_; }

  private:
    std::unique_ptr<TTransporte> transporte_;
    std::uint32_t dispositivo_;
    int msRespuesta_;
    bool caida_ = false;
    TLectorTramas lector_;
};

} // namespace vts::anviz
