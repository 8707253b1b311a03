#pragma once
// A byte link to one terminal: a TCP socket or a serial line (a pseudo-terminal behaves the same).
// Every wait is bounded by a time-out in milliseconds; nothing here blocks indefinitely.
#include "Descriptor.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vts::anviz {

enum class ERecepcion { Datos, TiempoAgotado, Cerrado };

class TTransporte {
  public:
    enum class ETipo { Socket, Serie };

    TTransporte(TDescriptor fd, ETipo tipo) : fd_(std::move(fd)), tipo_(tipo) {}
    TTransporte(const TTransporte&) = delete;
    TTransporte& operator=(const TTransporte&) = delete;

    // False when the link failed or not everything could be written within the time-out.
    bool Enviar(std::span<const std::uint8_t> bytes, int msLimite);
    // On Datos, appends at least one byte to `destino`.
    ERecepcion Recibir(std::vector<std::uint8_t>& destino, int msLimite);
    // Drops whatever has arrived and was not read: late answers to an earlier command.
    void DescartarEntrada();

  private:
    TDescriptor fd_;
    ETipo tipo_;
};

enum class EFalloConexion {
    Ninguno,
    Local,           // this machine could not get a socket or a local port
    Direccion,       // the address text is malformed
    HostDesconocido, // the host name does not resolve
    Rechazada,       // nobody listens on that port
    TiempoAgotado,   // no answer to the connection within the time-out
    Inalcanzable,    // no route to the host or network
    Otro,
};

struct TResultadoConexion {
    std::unique_ptr<TTransporte> transporte;
    EFalloConexion fallo = EFalloConexion::Otro;
    std::string host; // as taken from the address, for messages
    std::uint16_t puerto = 0;
};

// `direccion` is "host", "host:port", "[v6]" or "[v6]:port"; without a port `puertoPorDefecto`.
TResultadoConexion ConectarTcp(const std::string& direccion, std::uint16_t puertoPorDefecto, int msConexion);

// Opens a serial device raw, 8N1, no flow control, at `baudios`; null on any failure, with the
// system's error number in `error` (ENOTTY for a file that is no terminal line, EINVAL for an
// unsupported speed).
std::unique_ptr<TTransporte> AbrirSerie(const std::string& ruta, int baudios, int* error = nullptr);

} // namespace vts::anviz
