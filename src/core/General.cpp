#include "General.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "DireccionServicio.h"
#include "ErrorBD.h"
#include "ProteccionSecretos.h"

#include <stdexcept>

namespace vts {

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

std::string LeerConfiguracion(TdmPrincipal& dm, const std::string& clave, const std::string& defecto) {
    if (ConsultarValor(dm, "select CODIGO from CONFIGURACION where CODIGO = " + Entrecomillar(clave)).empty())
        return defecto;
    std::string valor =
        ConsultarValor(dm, "select VALOR from CONFIGURACION where CODIGO = " + Entrecomillar(clave));
    if (clave != kCompanyCtrl) return valor;
    bool deOtraClave = false;
    std::string claro = dm.Protector().Abrir(valor, &deOtraClave);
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

std::string ValidarConfiguracion(const std::string& clave, const std::string& valor) {
    std::string motivo;
    // The base address is followed by the operation's file name: a query cannot come before it.
    if (clave == kURLBaseWS && valor.find('?') != std::string::npos) motivo = "no puede llevar '?'";
    if (clave == kURLBaseWS && (!motivo.empty() || !LeerDireccionServicio(valor, &motivo)))
        return std::string(kURLBaseWS) + " no admite esa dirección: " + motivo +
               ". Debe ser como https://www.veltiempo.com/veltiempo/ws/";
    return {};
}

void GuardarConfiguracion(TdmPrincipal& dm, const std::string& clave, const std::string& valor) {
    if (std::string rechazo = ValidarConfiguracion(clave, valor); !rechazo.empty())
        throw std::invalid_argument(rechazo);
    const std::string guardado = clave == kCompanyCtrl ? dm.Protector().Proteger(valor) : valor;
    TTransaccion t(dm);
    EjecutarSQL(dm, "delete from CONFIGURACION where CODIGO = " + Entrecomillar(clave));
    EjecutarSQL(dm, "insert into CONFIGURACION (CODIGO, VALOR) values (" + Entrecomillar(clave) + ", " +
                        Entrecomillar(guardado) + ")");
    t.Confirmar();
}

} // namespace vts
