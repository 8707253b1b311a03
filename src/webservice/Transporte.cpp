#include "Transporte.h"

#include "Diagnostico.h"
#include "DireccionServicio.h"
#include "XML.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace vts::ws {
namespace {

constexpr const char* kAgenteUsuario = "Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101";
// How long a parsed trust store is kept for the next exchanges (curl 7.87 and later).
constexpr long kSegundosAlmacenConfianza = 60;
// The body is consumed in pieces of this size, each one cut at its first zero byte: a zero byte
// ends the text of its piece, never the whole answer.
constexpr std::size_t kTamPieza = 2000;

struct TLiberadorCurl {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct TLiberadorLista {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
using TCurlPtr = std::unique_ptr<CURL, TLiberadorCurl>;
using TListaPtr = std::unique_ptr<curl_slist, TLiberadorLista>;

void Diagnostico(const char* paso, long codigo, const std::string& descripcion) {
    // A step of the exchange: the callers report the failure of their operation themselves.
    vts::diag::Depuracion(paso,
                          std::string("Error ") + std::to_string(codigo) + " Description " + descripcion);
}

std::string TextoErrorCurl(CURLcode codigo, const char* detalle) {
    std::string texto = curl_easy_strerror(codigo);
    if (detalle && *detalle) {
        std::string d = detalle;
        while (!d.empty() && (static_cast<unsigned char>(d.back()) < '!' || d.back() == '.'))
            d.pop_back();
        texto += ": " + d;
    }
    return texto;
}

void InicializarCurl() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What consecutive exchanges of this process share: the TLS sessions and the resolved names. A
// session is handed only to a transfer to the same host and port (and the same CONNECT_TO target)
// with the same certificate settings (trusted files, peer and host checks), so a session made under
// one trust set never serves another. Exchanges run on several threads at once (batches in
// flight), hence a lock for each kind of data.
class TCompartido {
  public:
    TCompartido() : share_(curl_share_init()) {
        if (!share_) return;
        bool bien = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Bloquear) == CURLSHE_OK &&
                    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Desbloquear) == CURLSHE_OK &&
                    curl_share_setopt(share_, CURLSHOPT_USERDATA, static_cast<void*>(this)) == CURLSHE_OK;
        bien = bien && curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
        bien = bien && curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
        if (!bien) {
            curl_share_cleanup(share_);
            share_ = nullptr;
        }
    }
    TCompartido(const TCompartido&) = delete;
    TCompartido& operator=(const TCompartido&) = delete;
    // Null when libcurl could not make one: each exchange then keeps to itself, as it may.
    CURLSH* Share() const { return share_; }

  private:
    static void Bloquear(CURL*, curl_lock_data dato, curl_lock_access, void* usuario) {
        static_cast<TCompartido*>(usuario)->Cerrojo(dato).lock();
    }
    static void Desbloquear(CURL*, curl_lock_data dato, void* usuario) {
        static_cast<TCompartido*>(usuario)->Cerrojo(dato).unlock();
    }
    std::mutex& Cerrojo(curl_lock_data dato) {
        const auto i = static_cast<std::size_t>(dato);
        return cerrojos_[i < kCerrojos ? i : 0];
    }
    static constexpr std::size_t kCerrojos = CURL_LOCK_DATA_LAST;
    CURLSH* share_;
    std::mutex cerrojos_[kCerrojos];
};

// Made once and kept for the life of the process: the transfers that use it may run until exit.
CURLSH* Compartido() {
    static TCompartido* compartido = new TCompartido();
    return compartido->Share();
}

// The easy handles of the exchanges that ended well, kept for the next exchanges, one handle to one
// exchange at a time, so that the trusted certificates are not read and parsed again for every
// exchange: a handle keeps its parsed trust store across curl_easy_reset, and libcurl uses it only
// under the same certificate settings. Its connection is not kept (each exchange closes its own,
// FijarPeticion); the options are set afresh for every exchange. A handle whose exchange failed is
// never kept.
class TReservaManejadores {
  public:
    TCurlPtr Tomar() {
        {
            std::lock_guard bloqueo(cerrojo_);
            if (!libres_.empty()) {
                TCurlPtr c(libres_.back());
                libres_.pop_back();
                return c;
            }
        }
        return TCurlPtr(curl_easy_init());
    }
    // Kept with every option back at its default: nothing of the last exchange (its buffers, its
    // stop predicate) stays in reach of the handle.
    void Devolver(TCurlPtr c) {
        curl_easy_reset(c.get());
        std::lock_guard bloqueo(cerrojo_);
        if (libres_.size() < kMaximo) libres_.push_back(c.release());
        // else: freed when `c` goes
    }

  private:
    // As many as batches may be in flight at once.
    static constexpr std::size_t kMaximo = 4;
    std::mutex cerrojo_;
    std::vector<CURL*> libres_;
};

// Kept for the life of the process, like the share.
TReservaManejadores& Reserva() {
    static TReservaManejadores* reserva = new TReservaManejadores();
    return *reserva;
}

// A host piece is used whole, so anything that libcurl would read as more than a name (a port,
// user information, a query) is refused instead of silently changing where the request goes.
bool HostValido(const std::string& host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            char c = host[i];
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        }
        return true;
    }
    for (char c : host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
    }
    return true;
}

// A request line cannot carry blanks or control characters.
bool RutaValida(const std::string& ruta) {
    for (char c : ruta) {
        auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7f) return false;
    }
    return true;
}

struct TRecepcionHTTP {
    std::string cuerpo;
    std::size_t bytesLeidos = 0;
    std::size_t maximo = 0;
    bool piezaCortada = false;
    bool excedido = false;
    bool sinMemoria = false;
};

size_t AlRecibir(char* datos, size_t tam, size_t n, void* usuario) noexcept {
    auto& r = *static_cast<TRecepcionHTTP*>(usuario);
    const size_t total = tam * n;
    try {
        if (total > r.maximo - r.bytesLeidos) {
            r.excedido = true;
            return 0;
        }
        size_t hecho = 0;
        while (hecho < total) {
            const size_t enPieza = r.bytesLeidos % kTamPieza;
            const size_t trozo = std::min(total - hecho, kTamPieza - enPieza);
            if (!r.piezaCortada) {
                const char* inicio = datos + hecho;
                const void* cero = std::memchr(inicio, '\0', trozo);
                r.cuerpo.append(inicio, cero ? static_cast<const char*>(cero) - inicio : trozo);
                r.piezaCortada = cero != nullptr;
            }
            hecho += trozo;
            r.bytesLeidos += trozo;
            if (r.bytesLeidos % kTamPieza == 0) r.piezaCortada = false;
        }
        return total;
    } catch (...) {
        r.sinMemoria = true; // reported once the transfer has ended
        return 0;
    }
}

// What kind of failure a step's code is, for the operator's words (TextoFalloOperador).
EClaseFallo Clase(const char* paso, long codigo) {
    const std::string_view p(paso);
    if (p == "Status") return EClaseFallo::Respuesta;
    if (p == "ReadAnswer") return EClaseFallo::Respuesta;
    if (p != "Exchange") return EClaseFallo::Otro;
    switch (static_cast<CURLcode>(codigo)) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return EClaseFallo::Certificado;
    case CURLE_COULDNT_RESOLVE_HOST:
        return EClaseFallo::HostDesconocido;
    case CURLE_COULDNT_CONNECT:
        return EClaseFallo::ConexionRechazada;
    case CURLE_OPERATION_TIMEDOUT:
        return EClaseFallo::TiempoAgotado;
    case CURLE_ABORTED_BY_CALLBACK:
        return EClaseFallo::Detenido;
    default:
        return EClaseFallo::Otro;
    }
}

// A failed step: reported to the diagnostics, and handed back as the exchange's failure text.
TRespuestaHTTP Fallo(const char* paso, long codigo, const std::string& descripcion, int estadoHTTP = 0) {
    Diagnostico(paso, codigo, descripcion);
    return TRespuestaHTTP::Fallida(std::string(paso) + ": Error " + std::to_string(codigo) + " Description " +
                                       descripcion,
                                   Clase(paso, codigo), estadoHTTP);
}

// A step that ends the exchange before libcurl runs it; Enviar turns it into the failure.
struct TFalloPaso {
    const char* paso;
    long codigo;
    std::string descripcion;
};

[[noreturn]] void FaltaMemoria(const char* paso) {
    throw TFalloPaso{paso, CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
}

// A connection's socket is not inherited by the programs another thread starts while it is open (a
// copy held by a child would keep the connection open after the exchange).
curl_socket_t AbrirSocket(void*, curlsocktype, curl_sockaddr* direccion) noexcept {
    return ::socket(direccion->family, direccion->socktype | SOCK_CLOEXEC, direccion->protocol);
}

// What libcurl's progress hook asks: the stop predicate, on the calling thread.
struct TParada {
    const std::function<bool()>* detener = nullptr;
};

// libcurl's progress hook: non-zero aborts the transfer (CURLE_ABORTED_BY_CALLBACK).
int AlProgresar(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto& parada = *static_cast<TParada*>(usuario);
    try {
        return parada.detener && (*parada.detener)() ? 1 : 0;
    } catch (...) {
        return 1; // a predicate that cannot answer cannot let the exchange go on either
    }
}

// The host and path the request goes to. The address and its pieces are never echoed in the
// failure: they may hold user information.
TDestinoHTTP DestinoComprobado(const std::string& url) {
    std::string motivo;
    std::optional<TDestinoHTTP> leido = DividirURL(url, &motivo);
    if (!leido) throw TFalloPaso{"Address", CURLE_URL_MALFORMAT, "service address not usable: " + motivo};
    if (!HostValido(leido->host))
        throw TFalloPaso{"Address", CURLE_URL_MALFORMAT,
                         "host name not usable (a port, user or other mark in it)"};
    if (!RutaValida(leido->ruta))
        throw TFalloPaso{"Request", CURLE_URL_MALFORMAT, "path not usable in a request line"};
    return std::move(*leido);
}

// Only Host, User-Agent and Content-Length may go out: what libcurl would add by itself is dropped.
TListaPtr CabecerasSuprimidas() {
    curl_slist* lista = nullptr;
    for (const char* h : {"Accept:", "Content-Type:", "Expect:", "Connection:"}) {
        curl_slist* nueva = curl_slist_append(lista, h);
        if (!nueva) {
            curl_slist_free_all(lista);
            FaltaMemoria("Request");
        }
        lista = nueva;
    }
    return TListaPtr(lista);
}

// What one exchange holds while libcurl runs it: libcurl keeps pointers to all of it.
struct TIntercambio {
    TCurlPtr curl;
    TDestinoHTTP destino;
    std::string urlCurl;
    TListaPtr cabeceras;
    TListaPtr conectarA;
    char detalle[CURL_ERROR_SIZE] = {};
    TRecepcionHTTP recepcion;
    TParada parada;
};

// Sets libcurl's options in turn; the first one refused is kept and the rest are skipped.
class TFijador {
  public:
    explicit TFijador(CURL* c) : c_(c) {}
    template <typename V> void operator()(CURLoption opcion, V valor) {
        if (rc_ == CURLE_OK) rc_ = curl_easy_setopt(c_, opcion, valor);
    }
    CURLcode Resultado() const { return rc_; }

  private:
    CURL* c_;
    CURLcode rc_ = CURLE_OK;
};

// The request itself: HTTP/1.0 POST over TLS to port 443, the path exactly as split (not re-encoded
// by libcurl), no redirection, the peer and its name verified.
void FijarPeticion(TFijador& fijar, TIntercambio& x, const std::string& peticion) {
    fijar(CURLOPT_ERRORBUFFER, x.detalle);
    fijar(CURLOPT_NOSIGNAL, 1L);
    fijar(CURLOPT_OPENSOCKETFUNCTION, &AbrirSocket);
    if (CURLSH* compartido = Compartido()) fijar(CURLOPT_SHARE, compartido);
    fijar(CURLOPT_URL, x.urlCurl.c_str());
    fijar(CURLOPT_REQUEST_TARGET, x.destino.ruta.c_str());
    fijar(CURLOPT_PROTOCOLS_STR, "https");
    fijar(CURLOPT_FOLLOWLOCATION, 0L);
    fijar(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    fijar(CURLOPT_USERAGENT, kAgenteUsuario);
    fijar(CURLOPT_HTTPHEADER, x.cabeceras.get());
    fijar(CURLOPT_POST, 1L);
    fijar(CURLOPT_POSTFIELDS, peticion.data());
    fijar(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(peticion.size()));
    fijar(CURLOPT_SSL_VERIFYPEER, 1L);
    fijar(CURLOPT_SSL_VERIFYHOST, 2L);
    // Every exchange has a connection of its own, closed before the call returns.
    fijar(CURLOPT_FORBID_REUSE, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // The trusted certificates are read and parsed once a minute at most, not at every handshake; a
    // change to the files is seen within that minute.
    fijar(CURLOPT_CA_CACHE_TIMEOUT, kSegundosAlmacenConfianza);
#endif
}

// What bounds the exchange: the answer's size, the times, the stop request.
void FijarLimites(TFijador& fijar, TIntercambio& x, const TOpcionesTransporte& op) {
    fijar(CURLOPT_WRITEFUNCTION, &AlRecibir);
    fijar(CURLOPT_WRITEDATA, static_cast<void*>(&x.recepcion));
    // A length the server announces beyond the limit ends the exchange before its body is read.
    fijar(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(op.bytesMaximosRespuesta));
    if (op.segundosConexion > 0) fijar(CURLOPT_CONNECTTIMEOUT, op.segundosConexion);
    if (op.segundosSinProgreso > 0) {
        fijar(CURLOPT_LOW_SPEED_LIMIT, 1L);
        fijar(CURLOPT_LOW_SPEED_TIME, op.segundosSinProgreso);
    }
    if (op.segundosTotales > 0) fijar(CURLOPT_TIMEOUT, op.segundosTotales);
    if (op.detener) {
        x.parada.detener = &op.detener;
        fijar(CURLOPT_XFERINFOFUNCTION, &AlProgresar);
        fijar(CURLOPT_XFERINFODATA, static_cast<void*>(&x.parada));
        fijar(CURLOPT_NOPROGRESS, 0L);
    }
}

// Extra trusted certificates, and the tests' endpoint override.
void FijarConfianzaYDestino(TFijador& fijar, TIntercambio& x, const TOpcionesTransporte& op) {
    if (!op.ficheroCAExtra.empty()) {
        // CAINFO would replace the system bundle; the system directory keeps it in the trust set.
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        fijar(CURLOPT_CAINFO, op.ficheroCAExtra.c_str());
        fijar(CURLOPT_CAPATH, info && info->capath ? info->capath : "/etc/ssl/certs");
    }
    if (x.conectarA) {
        fijar(CURLOPT_CONNECT_TO, x.conectarA.get());
        fijar(CURLOPT_NOPROXY, "*");
    }
}

// The exchange's outcome once libcurl has run it (`rc`).
TRespuestaHTTP Desenlace(CURLcode rc, TIntercambio& x) {
    long estado = 0;
    const CURLcode rcEstado = curl_easy_getinfo(x.curl.get(), CURLINFO_RESPONSE_CODE, &estado);
    const TRecepcionHTTP& recepcion = x.recepcion;
    if (recepcion.excedido || rc == CURLE_FILESIZE_EXCEEDED)
        return Fallo("ReadAnswer", CURLE_FILESIZE_EXCEEDED,
                     "answer larger than " + std::to_string(recepcion.maximo) + " bytes");
    if (recepcion.sinMemoria)
        return Fallo("ReadAnswer", CURLE_OUT_OF_MEMORY, "out of memory while reading the answer");
    if (rc == CURLE_ABORTED_BY_CALLBACK) return Fallo("Exchange", rc, "stop requested");
    if (rc != CURLE_OK) {
        // A read that breaks off after part of a 200 body keeps what arrived; a time-out or an
        // interrupted write (out of memory) does not: the answer is incomplete by our own doing.
        if (rcEstado == CURLE_OK && estado == 200 && recepcion.bytesLeidos > 0 &&
            rc != CURLE_OPERATION_TIMEDOUT && rc != CURLE_WRITE_ERROR) {
            Diagnostico("ReadAnswer", rc, TextoErrorCurl(rc, x.detalle));
            return TRespuestaHTTP::Respondida(std::move(x.recepcion.cuerpo));
        }
        return Fallo("Exchange", rc, TextoErrorCurl(rc, x.detalle));
    }
    if (rcEstado != CURLE_OK) return Fallo("Status", rcEstado, curl_easy_strerror(rcEstado));
    if (estado != 200)
        return Fallo("Status", estado, "HTTP status " + std::to_string(estado) + ", answer discarded",
                     static_cast<int>(estado));
    return TRespuestaHTTP::Respondida(std::move(x.recepcion.cuerpo));
}

TRespuestaHTTP Enviar(const std::string& url, const std::string& peticion, const TOpcionesTransporte& op) {
    try {
        InicializarCurl();
        TIntercambio x;
        x.curl = Reserva().Tomar();
        if (!x.curl) throw TFalloPaso{"Prepare", CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT)};
        x.destino = DestinoComprobado(url);
        x.cabeceras = CabecerasSuprimidas();
        if (!op.conectarA.empty()) {
            x.conectarA.reset(curl_slist_append(nullptr, op.conectarA.c_str()));
            if (!x.conectarA) FaltaMemoria("Request");
        }
        // The port is always 443 with TLS, whatever the address names.
        x.urlCurl = "https://" + x.destino.host + ":443/";
        x.recepcion.maximo = op.bytesMaximosRespuesta;
        TFijador fijar(x.curl.get());
        FijarPeticion(fijar, x, peticion);
        FijarLimites(fijar, x, op);
        FijarConfianzaYDestino(fijar, x, op);
        if (fijar.Resultado() != CURLE_OK)
            return Fallo("Request", fijar.Resultado(), TextoErrorCurl(fijar.Resultado(), x.detalle));
        TRespuestaHTTP respuesta = Desenlace(curl_easy_perform(x.curl.get()), x);
        // Only the handle of an exchange that ended well is kept for the next one.
        if (respuesta.Correcta()) Reserva().Devolver(std::move(x.curl));
        return respuesta;
    } catch (const TFalloPaso& f) {
        return Fallo(f.paso, f.codigo, f.descripcion);
    }
}

} // namespace

std::optional<TDestinoHTTP> DividirURL(const std::string& url, std::string* motivo) {
    const auto d = LeerDireccionServicio(url, motivo);
    if (!d) return std::nullopt;
    return TDestinoHTTP{d->host, d->ruta};
}

std::string TextoFalloOperador(const TRespuestaHTTP& r) {
    if (r.Correcta()) return {};
    switch (r.Clase()) {
    case EClaseFallo::Certificado:
        return "El certificado del servicio VelTiempo no es de confianza: la conexión no es segura y no se "
               "ha "
               "enviado nada.";
    case EClaseFallo::HostDesconocido:
        return "No se encuentra el servidor de VelTiempo: el nombre de la dirección del servicio no existe.";
    case EClaseFallo::ConexionRechazada:
        return "El servidor de VelTiempo ha rechazado la conexión.";
    case EClaseFallo::TiempoAgotado:
        return "El servicio VelTiempo no ha respondido a tiempo.";
    case EClaseFallo::Respuesta:
        return "El servicio VelTiempo ha respondido con un error.";
    case EClaseFallo::Detenido:
        return "La comunicación con VelTiempo se ha interrumpido.";
    case EClaseFallo::Ninguno:
    case EClaseFallo::Otro:
        break;
    }
    return "No se ha podido comunicar con el servicio VelTiempo.";
}

std::string CausaFalloBreve(const TRespuestaHTTP& r) {
    if (r.Correcta()) return {};
    switch (r.Clase()) {
    case EClaseFallo::Certificado:
        return "certificado del servicio no fiable";
    case EClaseFallo::HostDesconocido:
        return "nombre del servidor desconocido";
    case EClaseFallo::ConexionRechazada:
        return "conexión rechazada";
    case EClaseFallo::TiempoAgotado:
        return "tiempo de espera agotado";
    case EClaseFallo::Respuesta:
        return r.EstadoHTTP() > 0 ? "error HTTP " + std::to_string(r.EstadoHTTP()) : "respuesta no válida";
    case EClaseFallo::Detenido:
        return "comunicación interrumpida";
    case EClaseFallo::Ninguno:
    case EClaseFallo::Otro:
        break;
    }
    return {};
}

std::string ConCausaFallo(const std::string& texto, const TRespuestaHTTP& r) {
    const std::string causa = CausaFalloBreve(r);
    return causa.empty() ? texto : texto + " (" + causa + ")";
}

TRespuestaHTTP TRespuestaHTTP::Respondida(std::string cuerpo) {
    TRespuestaHTTP r;
    r.cuerpo_ = std::move(cuerpo);
    return r;
}

TRespuestaHTTP TRespuestaHTTP::Fallida(std::string texto, EClaseFallo clase, int estadoHTTP) {
    TRespuestaHTTP r;
    r.fallo_ = std::move(texto);
    r.clase_ = clase == EClaseFallo::Ninguno ? EClaseFallo::Otro : clase;
    r.estadoHTTP_ = estadoHTTP;
    return r;
}

TRespuestaHTTP EnviarPeticionHTTP(const std::string& url, const std::string& peticion,
                                  const TOpcionesTransporte& opciones) {
    try {
        return Enviar(url, peticion, opciones);
    } catch (const std::exception& e) {
        return Fallo("Exchange", CURLE_OUT_OF_MEMORY, e.what());
    } catch (...) {
        return Fallo("Exchange", CURLE_OUT_OF_MEMORY, vts::diag::TextoExcepcionActual());
    }
}

} // namespace vts::ws
