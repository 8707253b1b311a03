/*
 * Keeps per-terminal settings under keys built from the terminal row's ID: the credential as
 * "user:password" sealed by dm.Protector(), and the clock drift as decimal seconds. Reading the
 * credential tells "none stored" (an empty credential) apart from "stored but unopenable" (a
 * failure). A value opened with an earlier key is sealed again with the current one. Numbers are
 * read only when the whole text parses, and the drift comes from the terminal's clock compared
 * with the local one in whole seconds.
 */
#include "AjustesTerminal.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "General.h"

#include <charconv>
#include <cmath>

namespace vts {

namespace {

bool LeerLargo(const std::string& texto, long& valor) {
    const char* fin = texto.data() + texto.size();
    const auto [p, ec] = std::from_chars(texto.data(), fin, valor);
    // Fails on empty text, trailing characters ("12s") or an out-of-range value. "-30" succeeds,
    // because from_chars takes a leading minus but no plus or spaces.
    return !texto.empty() && ec == std::errc() && p == fin;
}

} // namespace

std::string ClaveCredencialTerminal(int32_t idTerminal) {
    return "TERMINAL_" + std::to_string(idTerminal) + "_CLAVE";
}

std::string ClaveDerivaReloj(int32_t idTerminal) {
    return "TERMINAL_" + std::to_string(idTerminal) + "_DERIVA_S";
}

TCredencialTerminal LeerTextoCredencial(const std::string& texto) {
    const auto dosPuntos = texto.find(':');
    // Splits at the first colon, so "ana:x:y" gives user "ana" and password "x:y". Text with no
    // colon is all password, with an empty user.
    if (dosPuntos == std::string::npos) return {{}, texto};
    return {texto.substr(0, dosPuntos), texto.substr(dosPuntos + 1)};
}

TResultado<TCredencialTerminal> LeerCredencialTerminal(TdmPrincipal& dm, int32_t idTerminal) {
    // Stored protected: opened here, not by the settings store.
    const std::string guardado = LeerConfiguracion(dm, ClaveCredencialTerminal(idTerminal), "");
    if (guardado.empty()) return TCredencialTerminal{};
    std::string claro;
    bool deOtraClave = false;
    try {
        claro = dm.Protector().Abrir(guardado, &deOtraClave);
    } catch (const TErrorFicheroClave&) {
        return Fallo(kClaveComunicacionIlegible); // never replaced by no password
    }
    // An empty opened text is treated like a key failure, not as no password.
    if (claro.empty()) return Fallo(kClaveComunicacionIlegible);
    if (deOtraClave) {
        // Opened with the user's key of an earlier version: stored again under the installation's.
        try {
            GuardarConfiguracion(dm, ClaveCredencialTerminal(idTerminal), dm.Protector().Proteger(claro));
        } catch (const std::exception& e) {
            diag::Aviso("clave", "terminal " + std::to_string(idTerminal) +
                                     ": the password stays under the earlier key: " + e.what());
        }
    }
    // A failed re-seal is only logged; the opened credential is still returned.
    return LeerTextoCredencial(claro);
}

void GuardarCredencialTerminal(TdmPrincipal& dm, int32_t idTerminal, const TCredencialTerminal& c) {
    const std::string clave = ClaveCredencialTerminal(idTerminal);
    // Any empty password removes the setting, whatever the user name.
    if (c.clave.empty()) {
        BorrarConfiguracion(dm, clave);
        return;
    }
    GuardarConfiguracion(dm, clave, dm.Protector().Proteger(c.usuario + ":" + c.clave));
}

std::optional<long> LeerDerivaReloj(TdmPrincipal& dm, int32_t idTerminal) {
    long valor = 0;
    if (!LeerLargo(LeerConfiguracion(dm, ClaveDerivaReloj(idTerminal), ""), valor)) return std::nullopt;
    return valor;
}

long UmbralDerivaReloj(TdmPrincipal& dm) {
    long valor = 0;
    // A negative or unparsable setting falls back to the default, 120.
    return LeerLargo(LeerConfiguracion(dm, kUmbralDerivaReloj, ""), valor) && valor >= 0
               ? valor
               : kUmbralDerivaRelojPorDefecto;
}

std::optional<long> MedirDerivaReloj(TdmPrincipal& dm, TBibliotecaAnviz& biblioteca,
                                     const TDatosTerminal& terminal, const TReloj& reloj,
                                     std::string* horaTerminal) {
    char texto[20] = {};
    if (!biblioteca.GetDeviceClock(terminal.Numero(), texto)) return std::nullopt;
    // The terminal counts whole seconds.
    const TFechaHora ahora = reloj.Ahora().SinFraccion();
    const TFechaHora hora = FechaHoraTerminal(texto);
    // Nothing is stored for a time that converts to day 0.
    if (hora.Dias() == 0) return std::nullopt; // an unreadable time
    if (horaTerminal) *horaTerminal = texto;
    // Day difference times 86400, rounded. A terminal at 10:02:00 against a local 10:00:00 gives
    // +120: positive means ahead.
    const long deriva = std::lround((hora.Dias() - ahora.Dias()) * 86400.0);
    GuardarConfiguracion(dm, ClaveDerivaReloj(terminal.id), std::to_string(deriva));
    return deriva;
}

} // namespace vts
