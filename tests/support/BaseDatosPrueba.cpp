#include "BaseDatosPrueba.h"

#include "CamposEstado.h"
#include "CrearBaseDatos.h"
#include "General.h"

#include <QLocale>

#include <cstdlib>

namespace vts::test {
namespace {

// Under CTest a fixture set-up test has built it in the build tree (VTS_BUILD_DIR); a test program
// run on its own builds one on first use and removes it at exit.
std::filesystem::path Plantilla() {
    std::error_code ec;
    if (const char* build = std::getenv("VTS_BUILD_DIR")) {
        const auto ruta = std::filesystem::path(build) / "tests" / "plantilla" / "VelTiempoSync.gdb";
        if (std::filesystem::is_regular_file(ruta, ec)) return ruta;
    }
    static const CarpetaTemporal carpeta;
    static const std::filesystem::path propia = [] {
        const auto ruta = carpeta / "VelTiempoSync.gdb";
        CrearBaseDatos({ruta.string(), "SYSDBA", ""}, RutaScriptEsquema());
        return ruta;
    }();
    return propia;
}

} // namespace

void CopiarAlmacenNuevo(const std::filesystem::path& destino) {
    std::filesystem::copy_file(Plantilla(), destino);
}

BaseDatosPrueba::BaseDatosPrueba() {
    CopiarAlmacenNuevo(RutaBD());
    dm_.FijarProtector(TProteccionSecretos(FicheroClave()));
}

void BaseDatosPrueba::ConectarYAbrir() {
    dm_.Conectar({RutaBD().string(), "SYSDBA", ""});
    InstalarCamposEstado(dm_, QLocale(QLocale::Spanish, QLocale::Spain));
    dm_.AbrirTablas();
}

int32_t BaseDatosPrueba::CrearTerminal(const std::string& codigo, const std::string& activo) {
    int32_t id = dm_.SiguienteId("GEN_TERMINALES", 1);
    EjecutarSQL(dm_,
                "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
                "ID_TERMINAL) values (" +
                    std::to_string(id) + ", " + Entrecomillar(codigo) + ", " +
                    Entrecomillar("Terminal " + codigo) + ", " + Entrecomillar(activo) + ", 'ANVIZ', '0')");
    return id;
}

} // namespace vts::test
