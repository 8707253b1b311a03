#include "LecturaSecreta.h"
#include "TextoCli.h"

#include <iostream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace vts::cli {
namespace {

// Echo off while it lives; the terminal's own settings come back on every way out.
class TSinEco {
  public:
    TSinEco() : activo_(tcgetattr(STDIN_FILENO, &antes_) == 0) {
        if (!activo_) return;
        termios sinEco = antes_;
        sinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &sinEco);
    }
    ~TSinEco() {
        if (activo_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes_);
    }
    TSinEco(const TSinEco&) = delete;
    TSinEco& operator=(const TSinEco&) = delete;

  private:
    termios antes_{};
    bool activo_;
};

} // namespace

std::string LeerSecretoDeEntrada(const std::string& pregunta, const std::string& campo) {
    std::string linea;
    bool leida;
    if (isatty(STDIN_FILENO)) {
        std::cerr << pregunta << std::flush;
        TSinEco sinEco;
        leida = static_cast<bool>(std::getline(std::cin, linea));
        std::cerr << std::endl;
    } else {
        leida = static_cast<bool>(std::getline(std::cin, linea));
    }
    if (!leida) throw std::runtime_error(TCli::Tr("No se ha leído ningún valor de la entrada estándar."));
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    // An empty secret would be stored, or tried, in place of the real one.
    if (linea.empty())
        throw std::runtime_error(TCli::Tr(
            "%1: la línea leída de la entrada estándar está vacía; no se ha guardado ni probado nada.",
            campo));
    return linea;
}

} // namespace vts::cli
