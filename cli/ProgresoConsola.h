#pragma once
// Progress bars on stderr, redrawn in place, only when stderr is a terminal.
#include <string>

namespace vts::cli {

// "Nombre [#####     ] 50% 5/10": `ancho` marks for the whole bar.
std::string TextoBarra(const std::string& nombre, int posicion, int maximo, int ancho);

// One bar, redrawn when its percentage changes; the line is ended when the bar goes away.
class TBarraConsola {
  public:
    explicit TBarraConsola(std::string nombre);
    ~TBarraConsola();
    TBarraConsola(const TBarraConsola&) = delete;
    TBarraConsola& operator=(const TBarraConsola&) = delete;
    void Maximo(int maximo);
    void Posicion(int posicion);

  private:
    void Dibujar(bool siempre);
    std::string nombre_;
    bool activa_;
    bool dibujada_ = false;
    int maximo_ = 100, posicion_ = 0, porcentaje_ = -1;
};

bool SalidaErroresEsTerminal();

} // namespace vts::cli
