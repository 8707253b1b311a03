/*
 * Runs an httplib TLS server on a thread of its own and answers the four operations from the
 * configuration held in Impl. Each request goes through Atender: Registrar logs it, an optional
 * delay follows, then Responder under the mutex picks a fixed fault answer, the version, a forced
 * 500, or parses the body and answers per company through ResponderEmpresa and GuardarMarcajes.
 * One mutex guards the configuration, the logs, the recorded punches and the set of open TLS
 * connections, which OpenSSL callbacks keep so Detener can shut their sockets. Iniciar must come
 * first; Detener sets parando, wakes the waits, stops the server, closes the connections and joins
 * the thread.
 */
#include "Simulador.h"

#include "Certificado.h"
#include "RespuestasSim.h"
#include "XML.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vts::sim {
namespace {

using ws::ValorNodoXML;

// Prefix of the four operation paths; each route is registered as this prefix plus its .php file
// name.
constexpr const char* kBase = "/veltiempo/ws/";
constexpr const char* kTipoXML = "text/xml; charset=UTF-8";

enum class EOperacion { Empresa, Terminales, Marcajes, Version };

// httplib adds the peer's address to the header map; it never came over the wire.
bool CabeceraDeLaLibreria(const std::string& nombre) {
    return nombre == "REMOTE_ADDR" || nombre == "REMOTE_PORT" || nombre == "LOCAL_ADDR" ||
           nombre == "LOCAL_PORT";
}

// Opens and closes the file on every call, in append mode, so records pile up across runs; an
// empty name turns the log off. Every caller holds the mutex, so records from concurrent requests
// do not interleave.
void AnadirAFichero(const std::string& fichero, const std::string& texto) {
    if (fichero.empty()) return;
    std::ofstream f(fichero, std::ios::binary | std::ios::app);
    f << texto;
    f.flush();
}

std::string PemDe(X509* certificado) {
    return PemCertificado(certificado);
}

} // namespace

// Headers come out in the stored order as "name: value"; the CRLF after the body ends each record
// when several are appended to one log file.
std::string TextoPeticion(const TPeticionRegistrada& p) {
    std::string s = p.metodo + " " + p.ruta + " " + p.version + "\r\n";
    for (const auto& [nombre, valor] : p.cabeceras)
        s += nombre + ": " + valor + "\r\n";
    return s + "\r\n" + p.cuerpo + "\r\n";
}

struct TSimuladorVelTiempo::Impl {
    TConfigSimulador config;
    TCredencial credencial;
    std::unique_ptr<httplib::SSLServer> servidor;
    std::thread hilo;
    // Whatever the bind returned; it stays at 0 or below when Iniciar failed to bind.
    int puerto = 0;

    mutable std::mutex mutex;       // guards everything below and `config` after start
    std::condition_variable parada; // wakes the waits of the answers when the simulator stops
    // Set by Detener and cleared by Iniciar; the predicate in Esperar reads it under the mutex.
    bool parando = false;

    // Waits `ms`, or less when the simulator stops; false once it is stopping.
    bool Esperar(int ms) {
        std::unique_lock bloqueo(mutex);
        // The predicate makes a stop signalled before the wait begins still count: if parando is
        // already true, wait_for returns at once.
        parada.wait_for(bloqueo, std::chrono::milliseconds(ms), [this] { return parando; });
        return !parando;
    }
    // Every request in arrival order, including the unknown paths answered 404.
    std::vector<TPeticionRegistrada> peticiones;
    std::vector<TMarcajeRecibido> marcajes;
    // Advanced only for savePunches requests while fallarEnvioN is above 0, and only by Responder.
    int enviosRecibidos = 0;

    // The TLS connections open now, and how many were accepted. A client keeps its connection open
    // between requests, and the server's thread that serves it waits for the next request: stopping
    // closes them, so that it never waits for their idle time-out.
    std::set<SSL*> abiertas;
    // Never decreases, unlike the set, so it counts every connection since start, not the open
    // ones.
    int conexiones = 0;

    // Each connection's TLS object carries the simulator it belongs to, from its handshake until it
    // is freed (before its socket closes).
    static int IndiceConexion() {
        // One index for the process, created on first use; AlLiberarConexion is its free callback,
        // so OpenSSL calls it as each TLS object is freed, which drops the object from the set
        // before its socket can be reused.
        static const int indice = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &AlLiberarConexion);
        return indice;
    }
    static void AlAbrirConexion(const SSL* ssl, int donde, int) {
        // The info callback fires many times per connection; only handshake starts matter, and the
        // ex-data check below keeps a second handshake on the same connection from counting again.
        if (!(donde & SSL_CB_HANDSHAKE_START)) return;
        SSL* s = const_cast<SSL*>(ssl);
        if (SSL_get_ex_data(s, IndiceConexion())) return;
        // The context's app data is the Impl stored by Iniciar; without it the connection is
        // neither tracked nor counted.
        auto* im = static_cast<Impl*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(s)));
        if (!im) return;
        SSL_set_ex_data(s, IndiceConexion(), im);
        std::lock_guard bloqueo(im->mutex);
        im->abiertas.insert(s);
        ++im->conexiones;
    }
    static void AlLiberarConexion(void* padre, void* dato, CRYPTO_EX_DATA*, int, long, void*) {
        // Connections whose handshake never started carry no Impl and were never put in the set.
        if (!dato) return;
        auto* im = static_cast<Impl*>(dato);
        std::lock_guard bloqueo(im->mutex);
        im->abiertas.erase(static_cast<SSL*>(padre));
    }
    // Ends the connections still open: their threads see the end at once. Under the lock, no TLS
    // object (and so no socket) of the set can be freed meanwhile.
    void CerrarConexiones() {
        std::lock_guard bloqueo(mutex);
        for (SSL* s : abiertas) {
            const int fd = SSL_get_fd(s);
            // shutdown, not close: the descriptor still belongs to httplib, but any read blocked
            // on it returns at once.
            if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        }
    }

    void Registrar(const httplib::Request& req) {
        TPeticionRegistrada p{
            req.method, req.target.empty() ? req.path : req.target, req.version, {}, req.body};
        p.sesionReanudada = req.ssl && SSL_session_reused(req.ssl) == 1;
        p.puertoCliente = req.remote_port;
        for (const auto& [nombre, valor] : req.headers) {
            if (!CabeceraDeLaLibreria(nombre)) p.cabeceras.emplace_back(nombre, valor);
        }
        // The log file and the vector are written under one lock, so their orders match.
        std::lock_guard bloqueo(mutex);
        AnadirAFichero(config.ficheroRegistro, TextoPeticion(p));
        peticiones.push_back(std::move(p));
    }

    static const TEmpresaSim* BuscarEmpresa(const TConfigSimulador& c, const std::string& id,
                                            const std::string& ctrl) {
        // With no companies configured every id and ctrl pair matches this one shared entry, and
        // its name is what getCompany answers.
        static const TEmpresaSim cualquiera{"", "", "Empresa de pruebas"};
        if (c.empresas.empty()) return &cualquiera;
        for (const TEmpresaSim& e : c.empresas) {
            if (e.id == id && e.ctrl == ctrl) return &e;
        }
        return nullptr;
    }

    static bool TerminalConocido(const TConfigSimulador& c, const std::string& codigo) {
        if (c.terminales.empty()) return true;
        for (const TTerminalSim& t : c.terminales) {
            if (t.codigo == codigo) return true;
        }
        return false;
    }

    // Returns the status and fills the body; called with the mutex held.
    int Responder(EOperacion op, const std::string& cuerpo, std::string& respuesta) {
        // Indexed by the order of EOperacion (Empresa, Terminales, Marcajes, Version); a new
        // operation needs its root at the same position.
        static const char* raices[] = {"getCompanyResult", "getTerminalsResult", "savePunchesResult",
                                       "getVersionResult"};
        const char* raiz = raices[static_cast<int>(op)];
        // A fixed fault wins over everything else, including fallarEnvioN, whose counter then does
        // not advance for that request.
        if (const int estado = ResponderFalloFijo(raiz, respuesta); estado != 0) return estado;
        const bool conResultado = config.fallo != EFallo::SinResultado;
        // getVersion ignores its body, so neither the XML and company checks nor the ConDTD
        // declaration apply to it.
        if (op == EOperacion::Version) {
            respuesta = RespuestaVersion(config.version, conResultado);
            return 200;
        }
        // For example, with fallarEnvioN 3 the first two savePunches requests are answered
        // normally, the third gets status 500 and records nothing, and every later one passes
        // since the count has gone past 3.
        if (op == EOperacion::Marcajes && config.fallarEnvioN > 0 &&
            ++enviosRecibidos == config.fallarEnvioN) {
            respuesta = RespuestaError(raiz, true, "Internal server error");
            return 500;
        }
        respuesta = ResponderEmpresa(op, raiz, cuerpo, conResultado);
        return 200;
    }

    // The configured failure that answers every request alike, whatever it asks: its status, with
    // `respuesta` filled; 0 when none is configured.
    int ResponderFalloFijo(const char* raiz, std::string& respuesta) const {
        switch (config.fallo) {
        case EFallo::Estado500:
            respuesta = RespuestaError(raiz, true, "Internal server error");
            return 500;
        case EFallo::Estado404:
            respuesta = "Not Found";
            return 404;
        case EFallo::CuerpoBasura:
            // Starts with control bytes, so no XML parser can accept it.
            respuesta = "\x01\x02 garbage <<< not xml";
            return 200;
        case EFallo::CuerpoVacio:
            respuesta.clear();
            return 200;
        case EFallo::CuerpoFijo:
            respuesta = config.cuerpoFijo;
            return 200;
        case EFallo::ErrorConMensaje:
            respuesta = RespuestaError(raiz, true, "Error simulado");
            return 200;
        case EFallo::ErrorSinMensaje:
            respuesta = RespuestaError(raiz, false, "");
            return 200;
        case EFallo::PaginaHtml:
            respuesta =
                "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                "<body><h1>Bad Gateway</h1><p>The proxy could not reach the server.</p></body></html>\n";
            return 200;
        // Ninguno, SinResultado and ConDTD fall here: they alter the normal answer rather than
        // replace it.
        default:
            return 0;
        }
    }

    // The answer (status 200) to a request that names a company: refused when it is not XML or the
    // company is unknown, else the operation's own answer.
    std::string ResponderEmpresa(EOperacion op, const char* raiz, const std::string& cuerpo,
                                 bool conResultado) {
        ws::TDocumentoXML doc;
        try {
            // A body that does not parse still gets status 200, with an error document.
            doc = ws::CargarDocumentoXML(cuerpo);
        } catch (const ws::TErrorXML&) {
            return RespuestaError(raiz, true, "Petición no válida");
        }
        // Indexed by EOperacion; Version never reaches here, so three entries cover the callers.
        static const char* peticiones[] = {"/getCompanyRequest/", "/getTerminalsRequest/",
                                           "/savePunchesRequest/"};
        const std::string base = peticiones[static_cast<int>(op)];
        const TEmpresaSim* empresa = BuscarEmpresa(config, ValorNodoXML(doc, base + "companyId"),
                                                   ValorNodoXML(doc, base + "companyCtrl"));
        if (!empresa) return RespuestaError(raiz, true, "Empresa no encontrada");
        std::string respuesta;
        if (op == EOperacion::Empresa) {
            respuesta = RespuestaEmpresa(empresa->nombre, conResultado);
        } else if (op == EOperacion::Terminales) {
            respuesta = RespuestaTerminales(config.terminales, conResultado);
        } else {
            respuesta = GuardarMarcajes(doc, conResultado);
        }
        // Applied after the answer is built, so it also covers the unknown-terminal error from
        // GuardarMarcajes, but not the XML and company refusals returned above.
        if (config.fallo == EFallo::ConDTD) ConDeclaracionTipo(raiz, respuesta);
        return respuesta;
    }

    // The same answer, with a document type declaration (and an entity) before its root.
    static void ConDeclaracionTipo(const char* raiz, std::string& respuesta) {
        // The first "<root" follows the XML declaration, so the declaration goes between it and
        // the root; if the root is not found the answer is left as it is.
        const auto raizEn = respuesta.find('<' + std::string(raiz));
        if (raizEn != std::string::npos)
            respuesta.insert(raizEn, "<!DOCTYPE " + std::string(raiz) + " [<!ENTITY v \"VelTiempo\">]>");
    }

    std::string GuardarMarcajes(const ws::TDocumentoXML& doc, bool conResultado) {
        const std::string terminal = ValorNodoXML(doc, "/savePunchesRequest/terminalId");
        // An unknown terminal refuses the whole batch: nothing is recorded or logged.
        if (!TerminalConocido(config, terminal)) {
            return RespuestaError("savePunchesResult", true, "Terminal no encontrado");
        }
        std::vector<TMarcajeRecibido> respondidos;
        const auto lista = ws::ListaNodosXML(doc, "/savePunchesRequest/punches/@punch");
        int posicion = 0;
        // No punches list gives an empty result, still with status 200.
        const ws::TListaNodos pedidos = lista.value_or(ws::TListaNodos{});
        for (ws::TNodoXML p : pedidos) {
            ++posicion;
            // The skip is tested before the half cut. With 5 punches and omitirCadaK 2, positions
            // 2 and 4 are left out (1, 3, 5 answered); mitadLote alone keeps positions 1 and 2
            // (5/2 = 2); both together answer only position 1, since position 2 is skipped and
            // position 3 stops the loop.
            if (config.omitirCadaK > 0 && posicion % config.omitirCadaK == 0) continue;
            if (config.mitadLote && posicion > static_cast<int>(pedidos.size() / 2)) break;
            TMarcajeRecibido m{terminal,
                               ValorNodoXML(p, "id"),
                               ValorNodoXML(p, "personId"),
                               ValorNodoXML(p, "punchType"),
                               ValorNodoXML(p, "date"),
                               ValorNodoXML(p, "time"),
                               "OK"};
            // A rejected person's punch is still answered and recorded, with the configured
            // verdict in place of "OK".
            if (auto r = config.personasRechazadas.find(m.personId); r != config.personasRechazadas.end()) {
                m.veredicto = r->second;
            }
            respondidos.push_back(m);
        }
        // With SinResultado the punches are neither recorded nor written to the punch file, as the
        // answer carries none.
        if (conResultado) {
            for (const TMarcajeRecibido& m : respondidos) {
                marcajes.push_back(m);
                // Fields are written as received, tab-separated and unescaped.
                AnadirAFichero(config.ficheroMarcajes, m.terminal + "\t" + m.id + "\t" + m.personId + "\t" +
                                                           m.punchType + "\t" + m.fecha + "\t" + m.hora +
                                                           "\t" + m.veredicto + "\n");
            }
        }
        // For example, punches a, b, c with repetirVeredictos 2 give six elements in the order a,
        // b, c, a, b, c.
        if (config.repetirVeredictos > 1) {
            // The answer names every punch again and again (what was recorded above stays once).
            std::vector<TMarcajeRecibido> repetidos;
            for (int k = 0; k < config.repetirVeredictos; ++k)
                repetidos.insert(repetidos.end(), respondidos.begin(), respondidos.end());
            return RespuestaMarcajes(repetidos, conResultado);
        }
        return RespuestaMarcajes(respondidos, conResultado);
    }

    // Delay and trickle are read once under the lock and the wait happens without it, so other
    // requests and CambiarConfig carry on meanwhile.
    void Atender(EOperacion op, const httplib::Request& req, httplib::Response& res) {
        Registrar(req);
        int retardo, goteo;
        {
            std::lock_guard bloqueo(mutex);
            retardo = config.retardoMs;
            goteo = config.goteoMsPorByte;
        }
        // When the simulator stops during the delay, it returns without setting an answer or
        // recording any punch.
        if (retardo > 0 && !Esperar(retardo)) return;
        // Shared with the content provider below, which runs after Atender returns and must keep
        // the body alive.
        auto respuesta = std::make_shared<std::string>();
        const char* tipo = kTipoXML;
        {
            std::lock_guard bloqueo(mutex);
            res.status = Responder(op, req.body, *respuesta);
            if (res.status == 404) tipo = "text/plain";
            // The HTML fault is the only one sent as text/html; the 404 fault goes as plain text,
            // all else as XML.
            if (config.fallo == EFallo::PaginaHtml) tipo = "text/html; charset=utf-8";
        }
        if (goteo <= 0) {
            res.set_content(*respuesta, tipo);
            return;
        }
        // httplib calls the provider again with desde advanced by what was written, so each call
        // waits goteo ms and sends one byte; a 300-byte body at 10 ms takes about 3 s. Returning
        // false once stopping ends the transfer.
        res.set_content_provider(
            respuesta->size(), tipo,
            [this, respuesta, goteo](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                if (!Esperar(goteo)) return false;
                sink.write(respuesta->data() + desde, 1);
                return true;
            });
    }
};

TSimuladorVelTiempo::TSimuladorVelTiempo(TConfigSimulador config) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
}

TSimuladorVelTiempo::~TSimuladorVelTiempo() {
    Detener();
}

int TSimuladorVelTiempo::Iniciar() {
    Impl& im = *impl_;
    if (im.servidor) throw std::runtime_error("simulator already started");
    // Cleared so the simulator can start again after Detener.
    im.parando = false;
    const TConfigSimulador& c = im.config;
    // Files are used only when both are named; otherwise a new self-signed certificate is made at
    // every start.
    im.credencial = !c.ficheroCertificado.empty() && !c.ficheroClave.empty()
                        ? CargarCredencial(c.ficheroCertificado, c.ficheroClave)
                        : CrearCertificadoAutofirmado(c.nombresCertificado);
    if (!c.salidaCertificado.empty()) {
        std::ofstream f(c.salidaCertificado, std::ios::binary | std::ios::trunc);
        f << PemDe(im.credencial.certificado.get());
        if (!f.flush()) throw std::runtime_error("cannot write " + c.salidaCertificado);
    }
    im.servidor =
        std::make_unique<httplib::SSLServer>(im.credencial.certificado.get(), im.credencial.clave.get());
    if (!im.servidor->is_valid()) throw std::runtime_error("TLS server could not be set up");

    httplib::SSLServer& s = *im.servidor;
    // A client keeps its connection for the next request (HTTP/1.1, or HTTP/1.0 asking for it), for
    // as many requests as it likes.
    s.set_keep_alive_max_count(1000000);
    // An answer's head and body go in separate writes: without this, the body of an answer on a
    // kept connection waits for the client's delayed acknowledgement of the head (tens of ms).
    s.set_tcp_nodelay(true);
    // The info callback only receives the TLS object, so the context carries the Impl for it to
    // find.
    SSL_CTX_set_app_data(s.ssl_context(), &im);
    SSL_CTX_set_info_callback(s.ssl_context(), &Impl::AlAbrirConexion);
    const std::pair<const char*, EOperacion> rutas[] = {{"getCompany.php", EOperacion::Empresa},
                                                        {"getTerminals.php", EOperacion::Terminales},
                                                        {"savePunches.php", EOperacion::Marcajes},
                                                        {"getVersion.php", EOperacion::Version}};
    for (const auto& [fichero, op] : rutas) {
        // op is captured by value for each route; im by reference, valid while the simulator
        // lives.
        s.Post(std::string(kBase) + fichero,
               httplib::Server::Handler([&im, op = op](const httplib::Request& req, httplib::Response& res) {
                   im.Atender(op, req, res);
               }));
    }
    // Anything else is logged too, then refused.
    const httplib::Server::Handler desconocido = [&im](const httplib::Request& req, httplib::Response& res) {
        im.Registrar(req);
        res.status = 404;
        res.set_content("Not Found", "text/plain");
    };
    // Registered after the four routes; httplib tries handlers in registration order, so the
    // operation paths match first.
    s.Post(".*", desconocido);
    s.Get(".*", desconocido);
    s.Put(".*", desconocido);
    s.Delete(".*", desconocido);

    if (c.puerto == 0) {
        // bind_to_any_port returns the chosen port, or -1 on failure, which the check below
        // catches.
        im.puerto = s.bind_to_any_port(c.direccion);
    } else {
        im.puerto = s.bind_to_port(c.direccion, c.puerto) ? c.puerto : -1;
    }
    if (im.puerto <= 0) {
        im.servidor.reset();
        throw std::runtime_error("cannot listen on " + c.direccion + ":" + std::to_string(c.puerto));
    }
    // The thread uses the server by reference, which is why Detener joins it before resetting the
    // server.
    im.hilo = std::thread([&s] { s.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    while (!s.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return im.puerto;
}

void TSimuladorVelTiempo::Detener() {
    // Does nothing when not started or already stopped, so the destructor may run after an
    // explicit call.
    if (!impl_->servidor) return;
    {
        std::lock_guard bloqueo(impl_->mutex);
        // parando is set and the waits woken first, so handlers in a delay or a trickle return;
        // stop ends the accept loop, closing the connections frees threads idle on kept
        // connections, and the join comes before the reset because the thread still uses the
        // server.
        impl_->parando = true;
    }
    impl_->parada.notify_all();
    impl_->servidor->stop();
    impl_->CerrarConexiones();
    if (impl_->hilo.joinable()) impl_->hilo.join();
    impl_->servidor.reset();
}

int TSimuladorVelTiempo::Puerto() const {
    return impl_->puerto;
}

std::string TSimuladorVelTiempo::PemCertificado() const {
    // Empty before the first Iniciar, when no credential exists yet.
    return impl_->credencial.certificado ? PemDe(impl_->credencial.certificado.get()) : "";
}

void TSimuladorVelTiempo::CambiarConfig(const std::function<void(TConfigSimulador&)>& cambio) {
    std::lock_guard bloqueo(impl_->mutex);
    // The change runs under the lock the answers use, so a request sees the configuration wholly
    // before or wholly after it; delay and trickle already read by a waiting request are kept.
    cambio(impl_->config);
}

std::vector<TPeticionRegistrada> TSimuladorVelTiempo::Peticiones() const {
    std::lock_guard bloqueo(impl_->mutex);
    // Returns a copy, so the caller can read it while requests keep arriving.
    return impl_->peticiones;
}

int TSimuladorVelTiempo::Conexiones() const {
    std::lock_guard bloqueo(impl_->mutex);
    return impl_->conexiones;
}

std::vector<TMarcajeRecibido> TSimuladorVelTiempo::Marcajes() const {
    std::lock_guard bloqueo(impl_->mutex);
    return impl_->marcajes;
}

// Counts recorded punches, so repeated verdicts add nothing; a count above 1 means the id was
// answered in more than one batch, or twice within one.
std::map<std::string, int> TSimuladorVelTiempo::ConteoPorId() const {
    std::lock_guard bloqueo(impl_->mutex);
    std::map<std::string, int> conteo;
    for (const TMarcajeRecibido& m : impl_->marcajes)
        ++conteo[m.id];
    return conteo;
}

} // namespace vts::sim
