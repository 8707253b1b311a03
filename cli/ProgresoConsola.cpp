/*
 * Draws a text progress bar on stderr and keeps rewriting the same line by starting each draw with
 * a carriage return. Nothing is drawn when stderr is not a terminal. Maximo always redraws, while
 * Posicion redraws only when the whole percentage changes. The destructor ends the line if
 * anything was drawn.
 */
#include "ProgresoConsola.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace vts::cli {

bool SalidaErroresEsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

std::string TextoBarra(const std::string& nombre, int posicion, int maximo, int ancho) {
    // The percentage is clamped to 0..100 and is 0 when maximo is not positive. For example, 5 of
    // 10 gives 50, so with ancho 20 there are 10 marks and 10 spaces.
    const int porcentaje = maximo > 0 ? std::clamp(posicion * 100 / maximo, 0, 100) : 0;
    const int lleno = porcentaje * ancho / 100;
    return nombre + " [" + std::string(lleno, '#') + std::string(ancho - lleno, ' ') + "] " +
           std::to_string(porcentaje) + "% " + std::to_string(posicion) + "/" + std::to_string(maximo);
}

TBarraConsola::TBarraConsola(std::string nombre)
    : nombre_(std::move(nombre)), activa_(SalidaErroresEsTerminal()) {}

TBarraConsola::~TBarraConsola() {
    if (activa_ && dibujada_) std::cerr << std::endl;
}

void TBarraConsola::Maximo(int maximo) {
    maximo_ = maximo;
    Dibujar(true);
}

void TBarraConsola::Posicion(int posicion) {
    posicion_ = posicion;
    Dibujar(false);
}

void TBarraConsola::Dibujar(bool siempre) {
    if (!activa_) return;
    const int porcentaje = maximo_ > 0 ? std::min(100, posicion_ * 100 / maximo_) : 0;
    // Positions that stay within the same whole percent write nothing.
    if (!siempre && dibujada_ && porcentaje == porcentaje_) return;
    porcentaje_ = porcentaje;
    dibujada_ = true;
    std::cerr << "\r" << TextoBarra(nombre_, posicion_, maximo_, 20) << " " << std::flush;
}

} // namespace vts::cli
