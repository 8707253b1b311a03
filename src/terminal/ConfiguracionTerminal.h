#pragma once
// The terminal dialog's logic over the pending edit of the current TERMINALES row: the checks and
// store of "Guardar", and the connection test. Messages go through the Interaccion seam.
#include "ConexionTerminal.h"
#include "Resultado.h"

#include <optional>
#include <string>

namespace vts {

class TInteraccion;
class TdmPrincipal;
class TTablaCursor;

// The checks an active terminal must pass, in order (PrimerDatoQueFaltaTerminal); shows the message
// of the first that fails, which is also the failure's text.
TResultado<void> ComprobarDatosTerminal(const TTablaCursor& tbTerminales, TInteraccion& ui);

// bGuardarClick over the pending edit of dm.tbTerminales: offers to activate an inactive terminal,
// checks an active one and stores the row, and with it `credencial` when given (an empty password
// removes the stored one), in one unit of work. A failed check (its message shown) is a failure:
// the edit stays pending and nothing is stored. A refused write throws TErrorBD with nothing stored
// and the edit still pending.
TResultado<void> GuardarTerminal(TdmPrincipal& dm, TInteraccion& ui,
                                 const std::optional<TCredencialTerminal>& credencial = std::nullopt);

struct TResultadoPrueba {
    bool correcta = false;
    std::string mensaje; // the message shown
    std::string causa;   // the library's description of a failed connection
};

// bProbarConexionClick: tests the values being edited, stored or not, and shows the outcome; a
// terminal with a communication password signs in with `credencial`.
[[nodiscard]] TResultadoPrueba ProbarConexion(const TTablaCursor& tbTerminales, TInteraccion& ui,
                                              TBibliotecaAnviz& biblioteca = BibliotecaAnviz(),
                                              const TCredencialTerminal& credencial = {});

} // namespace vts
