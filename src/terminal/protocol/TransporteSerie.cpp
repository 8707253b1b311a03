/*
 * Opens a serial device as a TTransporte set raw at one of the listed speeds, reporting the
 * failing error number through an optional out-parameter.
 */
#include "TransporteTramas.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>

namespace vts::anviz {

namespace {

speed_t Velocidad(int baudios) {
    switch (baudios) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        // B0 marks an unsupported speed, which AbrirSerie reports as EINVAL.
        return B0;
    }
}

} // namespace

std::unique_ptr<TTransporte> AbrirSerie(const std::string& ruta, int baudios, int* error) {
    int sinUso = 0;
    // Without an out-parameter the error numbers go to a local and are dropped.
    int& e = error ? *error : sinUso;
    e = EINVAL;
    const speed_t velocidad = Velocidad(baudios);
    if (velocidad == B0) return nullptr;
    if (ruta.empty()) {
        e = ENOENT;
        return nullptr;
    }
    // O_NONBLOCK keeps open and later reads from waiting; TTransporte bounds every wait with poll
    // instead.
    TDescriptor fd = AdoptarDescriptor(::open(ruta.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        e = errno;
        return nullptr;
    }
    termios t{};
    if (::tcgetattr(Fd(fd), &t) != 0) { // not a terminal line
        e = ENOTTY;
        return nullptr;
    }
    // The attribute calls below return without setting e, so EIO stands for any of them failing.
    e = EIO;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // VMIN and VTIME of zero make read return at once with whatever is buffered.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, velocidad) != 0 || ::cfsetospeed(&t, velocidad) != 0) return nullptr;
    if (::tcsetattr(Fd(fd), TCSANOW, &t) != 0) return nullptr;
    ::tcflush(Fd(fd), TCIOFLUSH);
    e = 0;
    return std::make_unique<TTransporte>(std::move(fd), TTransporte::ETipo::Serie);
}

} // namespace vts::anviz
