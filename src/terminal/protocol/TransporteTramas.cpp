/*
 * Implements TTransporte's send, receive and discard over the owned descriptor; each call takes a
 * deadline from steady_clock when it starts, and poll does every wait so the non-blocking
 * descriptor never blocks.
 */
#include "TransporteTramas.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>

namespace vts::anviz {

namespace {

using TReloj = std::chrono::steady_clock;

// A deadline already passed gives zero, which makes poll return at once.
int MsRestantes(TReloj::time_point limite) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - TReloj::now()).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

} // namespace

bool TTransporte::Enviar(std::span<const std::uint8_t> bytes, int msLimite) {
    const auto limite = TReloj::now() + std::chrono::milliseconds(msLimite);
    std::size_t enviados = 0;
    while (enviados < bytes.size()) {
        // MSG_NOSIGNAL makes writing to a closed socket fail with an error instead of raising
        // SIGPIPE; a serial line uses plain write.
        const ssize_t n =
            tipo_ == ETipo::Socket
                ? ::send(Fd(fd_), bytes.data() + enviados, bytes.size() - enviados, MSG_NOSIGNAL)
                : ::write(Fd(fd_), bytes.data() + enviados, bytes.size() - enviados);
        if (n > 0) {
            enviados += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Only a full buffer or a zero-byte write leads to waiting for writability; any other
        // error ends the send.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{Fd(fd_), POLLOUT, 0};
        const int msQuedan = MsRestantes(limite);
        if (msQuedan == 0) return false;
        const int r = ::poll(&p, 1, msQuedan);
        if (r < 0 && errno != EINTR) return false;
        // A hang-up or error ends the send; a poll time-out loops back, and the next pass finds no
        // time left and returns false.
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

ERecepcion TTransporte::Recibir(std::vector<std::uint8_t>& destino, int msLimite) {
    const auto limite = TReloj::now() + std::chrono::milliseconds(msLimite);
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd p{Fd(fd_), POLLIN, 0};
        const int r = ::poll(&p, 1, MsRestantes(limite));
        if (r < 0) {
            if (errno == EINTR) continue;
            return ERecepcion::Cerrado;
        }
        if (r == 0) return ERecepcion::TiempoAgotado;
        if (p.revents & POLLNVAL) return ERecepcion::Cerrado;
        // One read of up to 4096 bytes, returned as Datos at once.
        const ssize_t n = ::read(Fd(fd_), buffer, sizeof buffer);
        if (n > 0) {
            destino.insert(destino.end(), buffer, buffer + n);
            return ERecepcion::Datos;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // A socket reads 0 at end of stream; a tty line only on hang-up.
        if (n < 0 || tipo_ == ETipo::Socket || (p.revents & (POLLHUP | POLLERR))) return ERecepcion::Cerrado;
        // A tty read of zero without hang-up is no end of stream, so waiting resumes until the
        // deadline.
        if (MsRestantes(limite) == 0) return ERecepcion::TiempoAgotado;
    }
}

void TTransporte::DescartarEntrada() {
    if (tipo_ == ETipo::Serie) ::tcflush(Fd(fd_), TCIFLUSH);
    std::uint8_t buffer[4096];
    // At most 64 reads of 4096 bytes, so a peer that keeps sending cannot hold the call; the zero
    // poll time-out takes only bytes already arrived.
    for (int vueltas = 0; vueltas < 64; ++vueltas) {
        pollfd p{Fd(fd_), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
        if (::read(Fd(fd_), buffer, sizeof buffer) <= 0) return;
    }
}

} // namespace vts::anviz
