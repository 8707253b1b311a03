// The daily version check (date rule, notice, silent failures) and the two web pages.
#include "ComprobacionVersion.h"
#include "OperacionesPrueba.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vts;

namespace {

// Key of the CONFIGURACION row that holds the date of the last version check as yyyymmdd text; the
// cases read it back to see whether a check advanced it.
constexpr const char* kClave = "FECHA_ULTIMA_COMPROBACION_VERSION";

class ComprobacionVersionTest : public test::TOperacionesPrueba {
  protected:
    // One millisecond before midnight on 5 March, and it never moves, so every check here dates
    // itself 20210305; rounding the time up to the next second would give 20210306 instead.
    test::TRelojFijo reloj{TFechaHora::De(2021, 3, 5, 23, 59, 59, 999)};
    TAvisoNuevaVersion aviso;
};

// Every case starts from a known row, simulator and notice, runs one check and compares the
// request count, the notice and the stored date.
TEST_F(ComprobacionVersionTest, ReglaDeFechaAvisoYFallosSilenciosos) {
    struct TCaso {
        const char* nombre;
        std::optional<std::string> guardada; // nullopt: no row
        std::string version;                 // what the service names
        sim::EFallo fallo = sim::EFallo::Ninguno;
        bool sincronizando = false;
        bool avisoAntes = false;
        // Expected:
        std::size_t peticiones = 0;
        bool avisoDespues = false;
        std::optional<std::string> guardadaDespues;
    };
    // The cases treat 2020.02.21 as the program's own version. A stored date of today, a date in
    // the future or text that is not a date sends nothing. A version reply that is empty, absent
    // or not XML leaves the date where it was. Only a reply naming a different, later version,
    // such as 2020.10.05 or 2020.02.21.1, shows the notice.
    const std::vector<TCaso> casos{
        {"ayer, version posterior", "20210304", "2020.10.05", {}, false, false, 1, true, "20210305"},
        {"nunca comprobada", std::nullopt, "2020.10.05", {}, false, false, 1, true, "20210305"},
        {"guardada vacia", "", "2020.10.05", {}, false, false, 1, true, "20210305"},
        {"mismo dia", "20210305", "2020.10.05", {}, false, false, 0, false, "20210305"},
        {"fecha guardada futura", "20991231", "2020.10.05", {}, false, true, 0, true, "20991231"},
        {"texto que no es fecha", "abc", "2020.10.05", {}, false, false, 0, false, "abc"},
        {"misma version", "20210304", "2020.02.21", {}, false, true, 1, false, "20210305"},
        {"version anterior", "20210304", "2019.12.31", {}, false, true, 1, false, "20210305"},
        {"texto mas largo que empieza igual",
         "20210304",
         "2020.02.21.1",
         {},
         false,
         false,
         1,
         true,
         "20210305"},
        {"version vacia", "20210304", "", {}, false, true, 1, true, "20210304"},
        {"sin resultado", "20210304", "2020.10.05", sim::EFallo::SinResultado, false, false, 1, false,
         "20210304"},
        {"respuesta que no es XML", "20210304", "2020.10.05", sim::EFallo::CuerpoBasura, false, true, 1, true,
         "20210304"},
        {"sincronizando", "20210304", "2020.10.05", {}, true, false, 0, false, "20210304"},
    };
    // Deleting the row first lets a nullopt case really start with no row at all.
    for (const TCaso& c : casos) {
        EjecutarSQL(dm, std::string("delete from CONFIGURACION where CODIGO = '") + kClave + "'");
        if (c.guardada) GuardarConfiguracion(dm, kClave, *c.guardada);
        sim::TConfigSimulador config;
        config.version = c.version;
        config.fallo = c.fallo;
        // A fresh simulator for each case empties the request log, so the counts below belong to
        // this case alone.
        Arrancar(config);
        // The notice's state before the check is set per case, so the cases can tell a check that
        // hid the notice from one that left it alone.
        aviso.Mostrar(c.avisoAntes);

        ComprobarNuevaVersion(dm, reloj, valores, opciones, c.sincronizando, aviso);

        EXPECT_EQ(PeticionesA("getVersion.php"), c.peticiones) << c.nombre;
        // Checking the total against the getVersion count proves the check calls no other page.
        EXPECT_EQ(simulador->Peticiones().size(), c.peticiones) << c.nombre;
        EXPECT_EQ(aviso.Visible(), c.avisoDespues) << c.nombre;
        EXPECT_EQ(LeerConfiguracion(dm, kClave, "<none>"), c.guardadaDespues.value_or("<none>")) << c.nombre;
    }
}

TEST_F(ComprobacionVersionTest, ServicioInalcanzableNoCambiaNadaYElSiguienteIntentoPregunta) {
    GuardarConfiguracion(dm, kClave, "20210304");
    aviso.Mostrar(true);
    std::vector<bool> cambios;
    // Every change of the notice is recorded, so a failed check can be shown to have left it
    // untouched rather than set it to the same value.
    aviso.AlCambiar([&](bool v) { cambios.push_back(v); });
    ServicioInalcanzable();

    const TResultadoVersion r = ComprobarNuevaVersion(dm, reloj, valores, opciones, false, aviso);
    EXPECT_EQ(r.estado, TResultadoVersion::EEstado::Fallida);
    EXPECT_TRUE(aviso.Visible());
    // A check that fails to connect neither hides nor re-shows the notice, and the stored date
    // stays, so the next attempt asks again.
    EXPECT_TRUE(cambios.empty());
    EXPECT_EQ(LeerConfiguracion(dm, kClave, ""), "20210304");

    sim::TConfigSimulador config;
    config.version = "2020.02.21";
    // Restarting repoints the transport options at the new port, so the same `opciones` now reach
    // a live service.
    Arrancar(config);
    const TResultadoVersion otra = ComprobarNuevaVersion(dm, reloj, valores, opciones, false, aviso);
    EXPECT_EQ(otra.estado, TResultadoVersion::EEstado::Comprobada);
    EXPECT_EQ(otra.version, "2020.02.21");
    EXPECT_FALSE(otra.hayNuevaVersion);
    // The service names the program's own version, so the notice is switched off exactly once.
    EXPECT_EQ(cambios, std::vector<bool>{false});
    // Only a check that succeeds moves the stored date to today.
    EXPECT_EQ(LeerConfiguracion(dm, kClave, ""), "20210305");
}

TEST(PaginasWeb, DireccionesEnLaRaizDelSitio) {
    std::vector<std::string> abiertas;
    const TAbrirURL abrir = [&](const std::string& url) { abiertas.push_back(url); };
    AbrirPaginaDescarga("www.veltiempo.com", abrir);
    AbrirPaginaAyuda("www.veltiempo.com", abrir);
    EXPECT_EQ(abiertas, (std::vector<std::string>{"https://www.veltiempo.com/veltiemposync.php",
                                                  "https://www.veltiempo.com/help_veltiemposync.php"}));
    // A browser that cannot be started is ignored.
    EXPECT_NO_THROW(
        AbrirPaginaAyuda("h", [](const std::string&) { throw std::runtime_error("no browser"); }));
}

} // namespace
