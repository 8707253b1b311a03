#include "BaseDatosPrueba.h"

#include "CamposEstado.h"
#include "CrearBaseDatos.h"
#include "General.h"

#include <QLocale>

namespace vts::test {

BaseDatosPrueba::BaseDatosPrueba() {
    CrearBaseDatos({RutaBD().string(), "SYSDBA", ""}, RutaScriptEsquema());
    dm_.FijarProtector(TProteccionSecretos(FicheroClave()));
}

void BaseDatosPrueba::ConectarYAbrir() {
    dm_.Conectar({RutaBD().string(), "SYSDBA", ""});
    InstalarCamposEstado(dm_, QLocale(QLocale::Spanish, QLocale::Spain));
    dm_.AbrirTablas();
}

int32_t BaseDatosPrueba::CrearTerminal(const std::string& codigo, const std::string& activo) {
    int32_t id = dm_.SiguienteId("GEN_TERMINALES", 1);
    EjecutarSQL(dm_, "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
                     "ID_TERMINAL) values (" + std::to_string(id) + ", " + Entrecomillar(codigo) + ", " +
                         Entrecomillar("Terminal " + codigo) + ", " + Entrecomillar(activo) + ", 'ANVIZ', '0')");
    return id;
}

} // namespace vts::test
