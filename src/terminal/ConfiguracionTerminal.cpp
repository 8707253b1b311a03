#include "ConfiguracionTerminal.h"

#include "AlSalir.h"

#include "AnvizAtt.h"

#include "Esquema.h"
#include "Interaccion.h"
#include "TablaCursor.h"

#include <optional>

namespace vts {
namespace {

const char* PrimerDatoQueFalta(const TTablaCursor& tb) {
    auto vacio = [&](const char* campo) { return tb.Campo(campo).Texto().empty(); };
    const std::string conexion = tb.Campo(col::kTipoConexion).Texto();
    if (vacio(col::kTipoTerminal)) return "Debe indicar el tipo de terminal";
    if (vacio(col::kIdTerminal)) return "Debe indicar el Id del Terminal";
    if (conexion.empty()) return "Debe indicar el tipo de conexión";
    if (conexion == "IP" && vacio(col::kDireccionConexion)) return "Debe indicar la IP";
    if (conexion == "COM" && vacio(col::kDireccionConexion)) return "Debe indicar el puerto COM";
    return nullptr;
}

} // namespace

bool ComprobarDatosTerminal(const TTablaCursor& tb, Interaccion& ui) {
    if (const char* mensaje = PrimerDatoQueFalta(tb)) {
        ui.Mensaje(mensaje);
        return false;
    }
    return true;
}

bool GuardarTerminal(TTablaCursor& tb, Interaccion& ui) {
    tb.Editar();
    if (!TerminalActivo(tb) &&
        ui.Pregunta("No se ha configurado el terminal como activo. ¿Quieres activarlo?"))
        tb.Asignar(col::kActivo, ValorBandera(true));
    // An inactive terminal is stored with whatever it holds.
    if (TerminalActivo(tb) && !ComprobarDatosTerminal(tb, ui)) return false;
    tb.Post();
    return true;
}

TResultadoPrueba ProbarConexion(const TTablaCursor& tb, Interaccion& ui, TBibliotecaAnviz& biblioteca,
                                const TCredencialTerminal& credencial) {
    TResultadoPrueba r;
    if (const char* falta = PrimerDatoQueFalta(tb)) {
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
    std::optional<TDesconexionAlSalir> desconexion;
    if (terminal.EsAnviz()) desconexion.emplace(biblioteca);
    r.mensaje = ConectarTerminal(terminal, biblioteca, &r.causa);
    if (r.mensaje.empty()) {
        if (!terminal.EsAnviz()) {
            r.mensaje = "Tipo de terminal no configurado para probar la conexión";
        } else {
            unsigned char info[CKT_TAM_INFO_DISPOSITIVO] = {};
            r.correcta = biblioteca.GetDeviceInfo(terminal.Numero(), info) != 0;
            r.mensaje = r.correcta ? "Conexión establecida correctamente"
                                   : "Error al descargar la información del terminal";
        }
    }
    ui.Mensaje(r.mensaje);
    return r;
}

} // namespace vts
