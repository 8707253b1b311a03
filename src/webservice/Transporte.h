#pragma once
// The one place that speaks HTTP: posts a request text to the VelTiempo web service and returns the
// body of a 200 answer, or what went wrong. Nothing is thrown.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vts::ws {

// Set by the program from its own settings (and by tests); the transport reads nothing else.
struct TOpcionesTransporte {
    // PEM file of extra trusted certificates, added to the system store (never replacing it).
    std::string ficheroCAExtra;
    long segundosConexion = 30;    // connect (TCP + TLS handshake) time-out
    long segundosSinProgreso = 60; // abort when no byte moves for this long
    // Whole exchange, however slowly the bytes keep moving: a dribbling server cannot hold a run.
    long segundosTotales = 180;
    // Endpoint override for tests, libcurl's CONNECT_TO form: "host:443:127.0.0.1:PORT". The request
    // (Host header, certificate name) is unchanged; only the socket goes elsewhere, without a proxy.
    std::string conectarA;
    // A larger answer is a failure. The service's largest answers (100 punches, a terminal list)
    // are tens of kilobytes; the limit bounds what reading an answer can cost.
    std::size_t bytesMaximosRespuesta = 4u * 1024u * 1024u;
    // Asked about once a second while the exchange lasts (and more often while bytes move), on the
    // calling thread, which the exchange holds; true ends the exchange at once as a failure. Lets a
    // program asked to stop leave a slow request.
    std::function<bool()> detener;
    // Not the exchange's own: how many savePunches batches the send phase may have in flight at
    // once (1 to 4; 1 = one request at a time).
    int lotesEnVuelo = 1;
};

// The kind of a failed exchange, as the operator is told it.
enum class EClaseFallo {
    Ninguno,
    Certificado,       // the service's certificate was not trusted
    HostDesconocido,   // the service's host name does not resolve
    ConexionRechazada, // nobody listens at the service's address
    TiempoAgotado,     // no answer in time
    Respuesta,         // an answer that is not a usable 200 (status, size)
    Detenido,          // the program asked to stop
    Otro
};

// The outcome of one exchange: the body of a 200 answer, or the failure: its text (for the
// program's diagnostics; never shown to the operator, never holding the request body), its kind and
// the HTTP status that refused the answer. One or the other, never both: Correcta() tells which.
class [[nodiscard]] TRespuestaHTTP {
  public:
    static TRespuestaHTTP Respondida(std::string cuerpo);
    // A failure of kind Ninguno is recorded as Otro: a failure is never read as an answer.
    static TRespuestaHTTP Fallida(std::string texto, EClaseFallo clase, int estadoHTTP = 0);

    bool Correcta() const { return clase_ == EClaseFallo::Ninguno; }
    // The answer's body; "" for a failed exchange (which then fails to parse as an answer).
    const std::string& Cuerpo() const { return cuerpo_; }
    // The failure's text; "" for an answer.
    const std::string& TextoFallo() const { return fallo_; }
    EClaseFallo Clase() const { return clase_; }
    // The HTTP status of an answer refused for it (not 200); 0 for any other outcome.
    int EstadoHTTP() const { return estadoHTTP_; }

  private:
    TRespuestaHTTP() = default;
    std::string cuerpo_;
    std::string fallo_;
    EClaseFallo clase_ = EClaseFallo::Ninguno;
    int estadoHTTP_ = 0;
};

// The operator's words for a failed exchange ("El certificado del servicio VelTiempo no es de
// confianza...", "...ha rechazado la conexión."), empty for a successful one. Shown beside the
// operation's own failure text; the details stay in the log.
[[nodiscard]] std::string TextoFalloOperador(const TRespuestaHTTP& respuesta);

// The cause of a failed exchange in the few words a stored error text has room for ("conexión
// rechazada", "certificado del servicio no fiable", "error HTTP 503"); empty when there is none
// to tell (a successful exchange, a failure of no known kind).
[[nodiscard]] std::string CausaFalloBreve(const TRespuestaHTTP& respuesta);
// `texto` with the exchange's cause after it in parentheses, when there is one:
// "Error connecting VelTiempo (conexión rechazada)".
[[nodiscard]] std::string ConCausaFallo(const std::string& texto, const TRespuestaHTTP& respuesta);

// Posts `peticion` (byte for byte, possibly empty) with HTTP/1.0 over TLS to port 443 of the URL's
// host, whatever scheme the URL names. The failure text, "<Step>: Error <code> Description <text>",
// is also written to the diagnostics at the debugging level. Every call has a connection of its
// own, closed before it returns; the TLS session and the parsed trusted certificates are kept for
// the next calls under the same certificate settings.
[[nodiscard]] TRespuestaHTTP EnviarPeticionHTTP(const std::string& url, const std::string& peticion,
                                                const TOpcionesTransporte& opciones = {});

// Host name and path of a service URL (LeerDireccionServicio of the core); nullopt, with the
// reason in `motivo` when given, for an address that cannot be used.
struct TDestinoHTTP {
    std::string host;
    std::string ruta;
};
[[nodiscard]] std::optional<TDestinoHTTP> DividirURL(const std::string& url, std::string* motivo = nullptr);

} // namespace vts::ws
