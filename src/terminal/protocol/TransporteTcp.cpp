/*
 * Parses a host and port text and opens a non-blocking TCP connection to the first resolved
 * address that completes within one overall time-out, mapping failures to EFalloConexion.
 * SepararDireccion splits the text, getaddrinfo resolves it, and the addresses are tried in turn
 * against a shared deadline; the connected socket is handed to a TTransporte.
 */
#include "TransporteTramas.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace vts::anviz {

namespace {

struct TLiberarAddrinfo {
    void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

bool SepararDireccion(const std::string& direccion, std::uint16_t porDefecto, std::string& host,
                      std::uint16_t& puerto) {
    std::string textoPuerto;
    bool tienePuerto = false;
    if (!direccion.empty() && direccion.front() == '[') {
        const auto cierre = direccion.find(']');
        if (cierre == std::string::npos) return false;
        host = direccion.substr(1, cierre - 1);
        const std::string resto = direccion.substr(cierre + 1);
        if (!resto.empty()) {
            if (resto.front() != ':') return false;
            textoPuerto = resto.substr(1);
            tienePuerto = true;
        }
    } else if (const auto dosPuntos = direccion.find(':');
               dosPuntos != std::string::npos && direccion.find(':', dosPuntos + 1) == std::string::npos) {
        host = direccion.substr(0, dosPuntos);
        textoPuerto = direccion.substr(dosPuntos + 1);
        tienePuerto = true;
    } else {
        host = direccion; // a bare IPv6 address has several colons and no port
    }
    puerto = porDefecto;
    if (tienePuerto) {
        unsigned valor = 0;
        const char* fin = textoPuerto.data() + textoPuerto.size();
        const auto [leido, ec] = std::from_chars(textoPuerto.data(), fin, valor);
        if (ec != std::errc() || leido != fin || valor == 0 || valor > 65535) return false;
        puerto = static_cast<std::uint16_t>(valor);
    }
    // An empty host, as in ":5010" or "[]", makes the text invalid.
    return !host.empty();
}

EFalloConexion Causa(int error) {
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EADDRNOTAVAIL:
    case EAGAIN:
        return EFalloConexion::Local;
    case ECONNREFUSED:
        return EFalloConexion::Rechazada;
    case ETIMEDOUT:
        return EFalloConexion::TiempoAgotado;
    case ENETUNREACH:
    case EHOSTUNREACH:
        return EFalloConexion::Inalcanzable;
    default:
        return EFalloConexion::Otro;
    }
}

} // namespace

TResultadoConexion ConectarTcp(const std::string& direccion, std::uint16_t puertoPorDefecto, int msConexion) {
    TResultadoConexion resultado;
    std::string host;
    std::uint16_t puerto = 0;
    if (!SepararDireccion(direccion, puertoPorDefecto, host, puerto)) {
        resultado.fallo = EFalloConexion::Direccion;
        resultado.host = direccion;
        return resultado;
    }
    resultado.host = host;
    resultado.puerto = puerto;

    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    // The service is the port number as text, so no service name lookup is done.
    pista.ai_flags = AI_NUMERICSERV;
    addrinfo* crudo = nullptr;
    const std::string servicio = std::to_string(puerto);
    // Only allocation or system errors from the resolver count as local; every other resolver
    // error is reported as an unknown host.
    if (const int r = ::getaddrinfo(host.c_str(), servicio.c_str(), &pista, &crudo); r != 0) {
        resultado.fallo =
            r == EAI_MEMORY || r == EAI_SYSTEM ? EFalloConexion::Local : EFalloConexion::HostDesconocido;
        return resultado;
    }
    const std::unique_ptr<addrinfo, TLiberarAddrinfo> lista(crudo);

    // The deadline is set once, so all addresses together share msConexion instead of each getting
    // its own.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(msConexion);
    for (const addrinfo* a = lista.get(); a; a = a->ai_next) {
        TDescriptor fd =
            AdoptarDescriptor(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) {
            // The cause is recorded and the next address tried; when every address fails, the last
            // cause is returned, and an empty list leaves Otro.
            resultado.fallo = Causa(errno);
            continue;
        }
        int error = 0;
        if (::connect(Fd(fd), a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            // A non-blocking connect normally reports EINPROGRESS; writability within the
            // remaining time marks completion, and SO_ERROR then tells whether it succeeded.
            if (error == EINPROGRESS) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    limite - std::chrono::steady_clock::now())
                                    .count();
                pollfd p{Fd(fd), POLLOUT, 0};
                int r;
                do
                    r = ::poll(&p, 1, ms > 0 ? static_cast<int>(ms) : 0);
                while (r < 0 && errno == EINTR);
                socklen_t largo = sizeof error;
                // A poll that returns no event, or fails, is counted as a time-out.
                if (r <= 0)
                    error = ETIMEDOUT;
                else if (::getsockopt(Fd(fd), SOL_SOCKET, SO_ERROR, &error, &largo) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            // Nagle's delay is turned off so short command frames go out at once; a failure to set
            // it is ignored.
            const int uno = 1;
            ::setsockopt(Fd(fd), IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
            resultado.transporte = std::make_unique<TTransporte>(std::move(fd), TTransporte::ETipo::Socket);
            resultado.fallo = EFalloConexion::Ninguno;
            return resultado;
        }
        resultado.fallo = Causa(error);
        // After a time-out the shared deadline is spent, so the remaining addresses are not tried.
        if (error == ETIMEDOUT) break;
    }
    return resultado;
}

} // namespace vts::anviz
