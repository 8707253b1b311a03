#pragma once
// The one place that speaks HTTP: posts a request text to the VelTiempo web service and returns the
// body of a 200 answer. Every failure comes back as an empty text; nothing is thrown.
#include <cstddef>
#include <functional>
#include <string>

namespace vts::ws {

// Set by the program from its own settings (and by tests); the transport reads nothing else.
struct OpcionesTransporte {
    // PEM file of extra trusted certificates, added to the system store (never replacing it).
    std::string ficheroCAExtra;
    long segundosConexion = 30;    // connect (TCP + TLS handshake) time-out
    long segundosSinProgreso = 60; // abort when no byte moves for this long
    // Endpoint override for tests, libcurl's CONNECT_TO form: "host:443:127.0.0.1:PORT". The request
    // (Host header, certificate name) is unchanged; only the socket goes elsewhere, without a proxy.
    std::string conectarA;
    // A larger answer is treated as a failure (empty text).
    std::size_t bytesMaximosRespuesta = 64u * 1024u * 1024u;
};

// Posts `peticion` (byte for byte, possibly empty) with HTTP/1.0 over TLS to port 443 of the URL's
// host, whatever scheme the URL names. Returns the body when the status is 200, else "".
std::string EnviarPeticionHTTP(const std::string& url, const std::string& peticion,
                               const OpcionesTransporte& opciones = {});

// Out-parameter form used by code written against the original calling convention.
void EnviarPeticionHTTP(const std::string& url, const std::string& peticion, std::string& respuesta,
                        const OpcionesTransporte& opciones = {});

// Host name and path as the service URLs are split: see Transporte.cpp.
struct DestinoHTTP {
    std::string host;
    std::string ruta;
};
DestinoHTTP DividirURL(const std::string& url);

// Receives one line per failing step ("<Step> Error <code> Description <text>"). Never carries
// the request body or any credential. Default: stderr. An empty function restores the default.
using SumideroDiagnostico = std::function<void(const std::string&)>;
void EstablecerSumideroDiagnostico(SumideroDiagnostico sumidero);

} // namespace vts::ws
