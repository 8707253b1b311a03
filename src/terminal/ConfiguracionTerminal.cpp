/*
 * Works on the pending edit of the current terminal row. GuardarTerminal may activate the terminal
 * and checks an active one. It then posts the row and stores the credential inside one
 * TTransaccion, undoing the post if that throws. ProbarConexion connects with the edited values
 * and asks for the device's information, showing each outcome through TInteraccion.
 */
#include "ConfiguracionTerminal.h"

#include "AlSalir.h"

#include "AjustesTerminal.h"
#include "AnvizAtt.h"
#include "DModPrincipal.h"
#include "RepositorioTerminales.h"

#include "Interaccion.h"
#include "TablaCursor.h"

#include <optional>

namespace vts {
TResultado<void> ComprobarDatosTerminal(const TTablaCursor& tb, TInteraccion& ui) {
    if (const char* mensaje = PrimerDatoQueFaltaTerminal(tb)) {
        ui.Mensaje(mensaje);
        return Fallo(mensaje);
    }
    return {};
}

TResultado<void> GuardarTerminal(TdmPrincipal& dm, TInteraccion& ui,
                                 const std::optional<TCredencialTerminal>& credencial) {
    TTablaCursor& tb = dm.tbTerminales;
    tb.Editar();
    if (!LeerConfiguracionFila(tb).activo &&
        ui.Pregunta("No se ha configurado el terminal como activo. ¿Quieres activarlo?"))
        AsignarActivoTerminal(tb, true);
    // Read again after the possible activation, so the check and the store see the flag just set.
    const TConfiguracionTerminal terminal = LeerConfiguracionFila(tb);
    // An inactive terminal is stored with whatever it holds.
    if (terminal.activo)
        if (auto comprobacion = ComprobarDatosTerminal(tb, ui); !comprobacion) return comprobacion;
    const int32_t id = terminal.id;
    // The row and its password in one unit of work: a refused write keeps both as they were and
    // the edit pending.
    TTransaccion unidad(dm);
    tb.Post();
    try {
        if (credencial) GuardarCredencialTerminal(dm, id, *credencial);
        unidad.Confirmar();
    } catch (...) {
        // A throw from storing the credential or from confirming puts the row back into its
        // pending edit before the exception goes on.
        tb.DeshacerPost();
        throw;
    }
    return {};
}

TResultadoPrueba ProbarConexion(const TTablaCursor& tb, TInteraccion& ui, TBibliotecaAnviz& biblioteca,
                                const TCredencialTerminal& credencial) {
    TResultadoPrueba r;
    if (const char* falta = PrimerDatoQueFaltaTerminal(tb)) {
        r.mensaje = falta;
        ui.Mensaje(r.mensaje);
        return r;
    }
    TDatosTerminal terminal = TDatosTerminal::De(tb);
    terminal.credencial = credencial;
    ui.CursorEspera(true);
    // The connection is ended also after a failed register call, and the cursor restored, however
    // the test ends.
    const TAlSalir cursor([&ui] { ui.CursorEspera(false); });
    // Declared after the cursor guard, so it is destroyed first: the connection ends before the
    // cursor is restored.
    std::optional<TDesconexionAlSalir> desconexion;
    if (terminal.EsAnviz()) desconexion.emplace(biblioteca);
    r.mensaje = ConectarTerminal(terminal, biblioteca, &r.causa);
    if (r.mensaje.empty()) {
        // ConectarTerminal returned empty for a non-Anviz type without connecting, so this case is
        // reported here rather than as a success.
        if (!terminal.EsAnviz()) {
            r.mensaje = "Tipo de terminal no configurado para probar la conexión";
        } else {
            unsigned char info[CKT_TAM_INFO_DISPOSITIVO] = {};
            // GetDeviceInfo fills a zeroed buffer of the library's info size; a nonzero answer is
            // what counts as a working connection.
            r.correcta = biblioteca.GetDeviceInfo(terminal.Numero(), info) != 0;
            r.mensaje = r.correcta ? "Conexión establecida correctamente"
                                   : "Error al descargar la información del terminal";
        }
    }
    ui.Mensaje(r.mensaje);
    return r;
}

} // namespace vts
