#pragma once
// The terminal dialog's logic over the pending edit of the current TERMINALES row: the checks and
// store of "Guardar", and the connection test. Messages go through the Interaccion seam.
#include "ConexionTerminal.h"

#include <string>

namespace vts {

class Interaccion;
class TTablaCursor;

// The checks an active terminal must pass, in order; shows the message of the first that fails.
// They test emptiness only, not the form of the values.
bool ComprobarDatosTerminal(const TTablaCursor& tbTerminales, Interaccion& ui);

// bGuardarClick: offers to activate an inactive terminal, checks an active one and stores the
// row. False when a check failed: the edit stays pending and nothing is stored.
bool GuardarTerminal(TTablaCursor& tbTerminales, Interaccion& ui);

struct TResultadoPrueba {
    bool correcta = false;
    std::string mensaje; // the message shown
    std::string causa;   // the library's description of a failed connection
};

// bProbarConexionClick: tests the values being edited, stored or not, and shows the outcome; a
// terminal with a communication password signs in with `credencial`.
[[nodiscard]] TResultadoPrueba ProbarConexion(const TTablaCursor& tbTerminales, Interaccion& ui,
                                              TBibliotecaAnviz& biblioteca = BibliotecaAnviz(),
                                              const TCredencialTerminal& credencial = {});

} // namespace vts
