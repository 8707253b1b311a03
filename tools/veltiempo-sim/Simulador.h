#pragma once
// HTTPS stand-in for the VelTiempo web service: answers the four operations under
// /veltiempo/ws/, records every request and every punch it answered, and misbehaves on demand.
#include "ConfigSimulador.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vts::sim {

class TSimuladorVelTiempo {
  public:
    explicit TSimuladorVelTiempo(TConfigSimulador config);
    ~TSimuladorVelTiempo();
    TSimuladorVelTiempo(const TSimuladorVelTiempo&) = delete;
    TSimuladorVelTiempo& operator=(const TSimuladorVelTiempo&) = delete;

    // Binds, writes the certificate out if asked, and serves on a thread of its own.
    // Returns the port. Throws std::runtime_error.
    int Iniciar();
    void Detener();

    int Puerto() const;
    std::string PemCertificado() const;

    // Changes the behaviour between requests (fault switches, lists).
    void CambiarConfig(const std::function<void(TConfigSimulador&)>& cambio);

    std::vector<TPeticionRegistrada> Peticiones() const;
    // TLS connections accepted (each handshake begun counts once).
    int Conexiones() const;
    // Punches answered, in the order answered.
    std::vector<TMarcajeRecibido> Marcajes() const;
    // How many times each punch id was answered.
    std::map<std::string, int> ConteoPorId() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Text form of a logged request: request line, headers, blank line, body.
std::string TextoPeticion(const TPeticionRegistrada& p);

} // namespace vts::sim
