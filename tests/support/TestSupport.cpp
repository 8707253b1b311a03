/*
 * Implements the scoped test helpers: each constructor takes a resource or changes process state,
 * and its destructor gives it back. The temporary folder is made unique under the system temp
 * directory and removed with its contents. The port object holds a bound, never-listened loopback
 * socket. The time zone and variable guards save the previous value before setting, then restore
 * it or unset it.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <ctime>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vts::test {

TCarpetaTemporal::TCarpetaTemporal() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "vts-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place and creates the folder, so the string's own buffer is
    // passed; throwing here leaves no object with an empty path to remove.
    if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp failed");
    ruta_ = plantilla;
}

TCarpetaTemporal::~TCarpetaTemporal() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(ruta_, ec);
}

TPuertoSinEscucha::TPuertoSinEscucha() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    // a{} leaves sin_port at zero, so bind lets the kernel pick a free port and getsockname reads
    // it back.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &largo) != 0) {
        // A throwing constructor runs no destructor, so the socket is closed here.
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot bind a loopback port");
    }
    numero_ = ntohs(a.sin_port);
}

TPuertoSinEscucha::~TPuertoSinEscucha() {
    ::close(fd_);
}

TZonaHoraria::TZonaHoraria(const char* tz) {
    if (const char* v = std::getenv("TZ")) anterior_ = v;
    setenv("TZ", tz, 1);
    // tzset makes the C library reread TZ at once, so local-time conversions later in this process
    // use the new zone.
    tzset();
}

TZonaHoraria::~TZonaHoraria() {
    if (anterior_)
        setenv("TZ", anterior_->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TVariableEntorno::TVariableEntorno(const char* nombre, const char* valor) : nombre_(nombre) {
    if (const char* antes = std::getenv(nombre)) anterior_ = antes;
    valor ? ::setenv(nombre, valor, 1) : ::unsetenv(nombre);
}

TVariableEntorno::~TVariableEntorno() {
    anterior_ ? ::setenv(nombre_.c_str(), anterior_->c_str(), 1) : ::unsetenv(nombre_.c_str());
}

} // namespace vts::test
