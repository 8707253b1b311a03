/*
 * Runs SQL text through the data module and keeps the settings store, one row per key in the
 * configuration table. Every statement is built as text, with literal values quoted by
 * Entrecomillar. Reads go through ConsultarFila, which pads a missing row with nulls. The company
 * control code is the one setting transformed on the way: GuardarConfiguracion protects it and
 * LeerConfiguracion opens it, storing it again when an earlier key had protected it.
 */
#include "General.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "DireccionServicio.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "ProteccionSecretos.h"

#include <stdexcept>

namespace vts {

// Each quote is copied twice, so it's becomes 'it''s'; the reserve covers only the two outer
// quotes.
std::string Entrecomillar(const std::string& texto) {
    std::string r;
    r.reserve(texto.size() + 2);
    r += '\'';
    for (char c : texto) {
        if (c == '\'') r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

void EjecutarSQL(TdmPrincipal& dm, const std::string& sentencia) {
    TConsulta q(dm);
    q.SQL(sentencia);
    q.EjecutarSQL();
}

// The generator name is inserted unquoted: GEN gives gen_id(GEN, 1).
std::string ExpresionSiguienteId(const std::string& generador) {
    return "gen_id(" + generador + ", 1)";
}

TFila ConsultarFila(TdmPrincipal& dm, const std::string& sentencia) {
    TConsulta q(dm);
    q.SQL(sentencia);
    q.Abrir();
    return q.Fila(); // one null per column past the end
}

std::string ConsultarValor(TdmPrincipal& dm, const std::string& sentencia) {
    TFila fila = ConsultarFila(dm, sentencia);
    return fila.empty() ? std::string() : fila[0].Texto();
}

namespace {

// Starts with a space so callers can append it straight after "delete" or a select list.
std::string DondeClave(const std::string& clave) {
    return std::string(" from ") + tabla::kConfiguracion + " where " + col::kCodigo + " = " +
           Entrecomillar(clave);
}

// The setting's row: whether there is one, and its value ("" for null).
struct TFilaConfiguracion {
    bool existe = false;
    std::string valor;
};

// Selecting the code column as well tells the cases apart: a null code can only be ConsultarFila's
// padding (no row), while a null value is a real row that reads as "".
TFilaConfiguracion LeerFilaConfiguracion(TdmPrincipal& dm, const std::string& clave) {
    const TFila fila =
        ConsultarFila(dm, std::string("select ") + col::kCodigo + ", " + col::kValor + DondeClave(clave));
    if (fila.size() < 2 || fila[0].EsNulo()) return {};
    return {true, fila[1].EsNulo() ? std::string() : fila[1].Texto()};
}

} // namespace

bool HayConfiguracion(TdmPrincipal& dm, const std::string& clave) {
    return LeerFilaConfiguracion(dm, clave).existe;
}

void BorrarConfiguracion(TdmPrincipal& dm, const std::string& clave) {
    EjecutarSQL(dm, "delete" + DondeClave(clave));
}

std::string LeerConfiguracion(TdmPrincipal& dm, const std::string& clave, const std::string& defecto) {
    const TFilaConfiguracion fila = LeerFilaConfiguracion(dm, clave);
    if (!fila.existe) return defecto;
    // Only the company control code is stored protected; every other setting is returned as read.
    if (clave != kCompanyCtrl) return fila.valor;
    bool deOtraClave = false;
    std::string claro = dm.Protector().Abrir(fila.valor, &deOtraClave);
    if (deOtraClave) {
        // Opened with the user's key of an earlier version: stored again under the installation's.
        try {
            GuardarConfiguracion(dm, clave, claro);
            diag::Info("clave", clave + " is now protected with the installation's key");
        } catch (const std::exception& e) {
            diag::Aviso("clave", clave + " stays under the earlier key: " + e.what());
        }
    }
    return claro;
}

TResultado<void> ValidarConfiguracion(const std::string& clave, const std::string& valor) {
    std::string motivo;
    // The base address is followed by the operation's file name: a query cannot come before it.
    if (clave == kURLBaseWS && valor.find('?') != std::string::npos) motivo = "no puede llevar '?'";
    // When the '?' check has already set motivo, short-circuiting skips LeerDireccionServicio;
    // otherwise that call fills motivo on failure. Every other key passes.
    if (clave == kURLBaseWS && (!motivo.empty() || !LeerDireccionServicio(valor, &motivo)))
        return Fallo(std::string(kURLBaseWS) + " no admite esa dirección: " + motivo +
                     ". Debe ser como https://www.veltiempo.com/veltiempo/ws/");
    return {};
}

void GuardarConfiguracion(TdmPrincipal& dm, const std::string& clave, const std::string& valor) {
    if (const TResultado<void> valida = ValidarConfiguracion(clave, valor); !valida)
        throw std::invalid_argument(valida.Error());
    // Protected once, before the write, so the second attempt below stores the same text.
    const std::string guardado = clave == kCompanyCtrl ? dm.Protector().Proteger(valor) : valor;
    const auto escribir = [&] {
        TTransaccion t(dm);
        BorrarConfiguracion(dm, clave);
        EjecutarSQL(dm, std::string("insert into ") + tabla::kConfiguracion + " (" + col::kCodigo + ", " +
                            col::kValor + ") values (" + Entrecomillar(clave) + ", " +
                            Entrecomillar(guardado) + ")");
        t.Confirmar();
    };
    try {
        dm.EscribirConReintento(escribir);
    } catch (const TErrorBD& e) {
        // Another program stored the same setting at the same moment (a run's version check beside
        // `settings set`): its row is committed now, and a fresh snapshot replaces it.
        if (dm.EnTransaccion() || !EsClaveDuplicada(e.what())) throw;
        // Reached only for a duplicate key outside a caller's transaction; escribir then runs once
        // more without the retry wrapper, so a second failure reaches the caller.
        dm.ConfirmarEscritura();
        escribir();
    }
}

} // namespace vts
