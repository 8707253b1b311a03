/*
 * Builds the emulator from its options: fills the record store, opens a wake-up pipe, then opens
 * either a loopback TCP listener or a pseudo-terminal. Ejecutar loops until stopped, handing each
 * accepted socket, or the pty master, to Servir. Servir feeds the bytes it reads to a frame reader
 * and passes each complete frame to a TAtencionComandos built for that connection. Each answer
 * first waits out the configured delay, then is written in full. Every blocking poll also watches
 * the pipe, so Detener can interrupt reads, delays and writes alike.
 */
#include "EmuladorAnviz.h"

#include "protocol/Trama.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace vts::anviz {

namespace {

// Commands carry at most a few hundred bytes (600 in the newest manual); anything longer is noise.
constexpr std::size_t kMaxDatosComando = 1024;

// Reads errno when called, so it must come straight after the failing call, before anything else
// can overwrite errno.
std::runtime_error ErrorSistema(const std::string& que) {
    return std::runtime_error(que + ": " + std::strerror(errno));
}

} // namespace

TEmuladorAnviz::TEmuladorAnviz(TOpcionesEmulador opciones)
    : opciones_(std::move(opciones)), almacen_(opciones_.ficheroEstado) {
    // An existing state file wins over a records file or a generate count given alongside it.
    if (!opciones_.ficheroEstado.empty() && std::filesystem::exists(opciones_.ficheroEstado))
        almacen_.CargarEstado(opciones_.ficheroEstado);
    else if (!opciones_.ficheroRegistros.empty())
        almacen_.CargarRegistros(opciones_.ficheroRegistros);
    else
        almacen_.Generar(opciones_.generar);

    // Nothing ever reads this pipe, so once Detener writes its byte every later poll on the read
    // end reports it readable and the stop cannot be missed.
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC | O_NONBLOCK) != 0) throw ErrorSistema("pipe");
    avisoLectura_ = AdoptarDescriptor(tubo[0]);
    avisoEscritura_ = AdoptarDescriptor(tubo[1]);
    if (opciones_.pty)
        AbrirPty();
    else
        AbrirTcp();
}

void TEmuladorAnviz::AbrirTcp() {
    // Non-blocking, so an accept4 after a spurious wakeup fails instead of blocking the loop.
    escucha_ = AdoptarDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!escucha_) throw ErrorSistema("socket");
    const int uno = 1;
    ::setsockopt(Fd(escucha_), SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = htons(opciones_.puerto);
    if (::bind(Fd(escucha_), reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0)
        throw ErrorSistema("bind");
    // A backlog of 8 lets further clients queue while one connection is being served.
    if (::listen(Fd(escucha_), 8) != 0) throw ErrorSistema("listen");
    socklen_t largo = sizeof direccion;
    ::getsockname(Fd(escucha_), reinterpret_cast<sockaddr*>(&direccion), &largo);
    // With port 0 the kernel picks a free port; getsockname reads back the one actually bound.
    puerto_ = ntohs(direccion.sin_port);
}

void TEmuladorAnviz::AbrirPty() {
    // grantpt and unlockpt must succeed before the slave side can be opened.
    maestroPty_ = AdoptarDescriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!maestroPty_ || ::grantpt(Fd(maestroPty_)) != 0 || ::unlockpt(Fd(maestroPty_)) != 0)
        throw ErrorSistema("posix_openpt");
    char ruta[128];
    if (::ptsname_r(Fd(maestroPty_), ruta, sizeof ruta) != 0) throw ErrorSistema("ptsname");
    rutaPty_ = ruta;
    esclavoPty_ = AdoptarDescriptor(::open(ruta, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!esclavoPty_) throw ErrorSistema("open " + rutaPty_);
    // Raw from the start: an echoing line would hand our own answers back to us.
    termios t{};
    ::tcgetattr(Fd(esclavoPty_), &t);
    ::cfmakeraw(&t);
    ::tcsetattr(Fd(esclavoPty_), TCSANOW, &t);
    ::fcntl(Fd(maestroPty_), F_SETFL, ::fcntl(Fd(maestroPty_), F_GETFL) | O_NONBLOCK);
}

void TEmuladorAnviz::Detener() {
    detenido_.store(true);
    const char x = 'x';
    // The byte's value is irrelevant; the result is ignored because the pipe is non-blocking and
    // one pending byte already wakes every poll.
    [[maybe_unused]] const auto r = ::write(Fd(avisoEscritura_), &x, 1);
}

void TEmuladorAnviz::Ejecutar() {
    while (!detenido_.load()) {
        if (opciones_.pty) {
            // A dropped pty link just forgets the download, as if the cable had been re-plugged.
            if (Servir(Fd(maestroPty_), false) == EFin::Error) {
                pollfd p{Fd(avisoLectura_), POLLIN, 0};
                ::poll(&p, 1, 50);
            }
            continue;
        }
        pollfd p[2] = {{Fd(escucha_), POLLIN, 0}, {Fd(avisoLectura_), POLLIN, 0}};
        // On EINTR the revents stay at their initial 0, so the loop just goes round.
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        // The stop is checked before accepting, so a pending client is not served after Detener.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        TDescriptor conexion =
            AdoptarDescriptor(::accept4(Fd(escucha_), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // Clients are served strictly one at a time; the next accept happens only after this
        // Servir returns.
        if (conexion) Servir(Fd(conexion), true);
    }
}

TEmuladorAnviz::EFin TEmuladorAnviz::Servir(int fd, bool esSocket) {
    // A fresh TAtencionComandos per connection resets the download state, while the shared fault
    // settings keep their one-shot faults used up.
    TAtencionComandos atencion(almacen_, opciones_.idDispositivo, opciones_.fallos);
    TLectorTramas lector(kMaxDatosComando);
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {Fd(avisoLectura_), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return EFin::Error;
        }
        if (p[1].revents) return EFin::Detenido;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // n == 0 means the peer closed; it is reported as Error, like a read failure.
        if (n <= 0) return EFin::Error;
        lector.Agregar({buffer, static_cast<std::size_t>(n)});
        while (auto evento = lector.Siguiente()) {
            // Events other than complete frames are skipped without an answer.
            if (evento->tipo != EEventoLectura::Trama) continue;
            const TAccion accion = atencion.Atender(evento->trama);
            if (!accion.respuesta.empty()) {
                // A stop during the delay ends the connection without sending the answer.
                if (!EsperarRetardo(evento->trama.codigo)) return EFin::Detenido;
                if (!Escribir(fd, esSocket, accion.respuesta)) return EFin::Error;
            }
            // A close request is honoured even when there was no answer to send.
            if (accion.cerrar) return EFin::Cortado;
        }
    }
}

// For example, msRetardo 100 and msRetardoPagina 400 make a 0x40 answer wait 500 ms; poll returns
// 0 on timeout, and 1 (stop) or -1 (error) gives false.
bool TEmuladorAnviz::EsperarRetardo(std::uint8_t comando) {
    int ms = opciones_.fallos.msRetardo;
    if (comando == kCmdRegistros) ms += opciones_.fallos.msRetardoPagina;
    if (ms <= 0) return true;
    pollfd p{Fd(avisoLectura_), POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

bool TEmuladorAnviz::Escribir(int fd, bool esSocket, const std::vector<std::uint8_t>& bytes) {
    std::size_t enviados = 0;
    while (enviados < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE; the pty path uses plain write.
        const ssize_t n = esSocket
                              ? ::send(fd, bytes.data() + enviados, bytes.size() - enviados, MSG_NOSIGNAL)
                              : ::write(fd, bytes.data() + enviados, bytes.size() - enviados);
        if (n > 0) {
            enviados += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {Fd(avisoLectura_), POLLIN, 0}};
            // Waits at most one second for room to write; a timeout, a poll error or a stop
            // abandons the answer.
            if (::poll(p, 2, 1000) <= 0 || p[1].revents) return false;
        } else {
            // A zero-byte write or any other error ends the write as failed.
            return false;
        }
    }
    return true;
}

} // namespace vts::anviz
