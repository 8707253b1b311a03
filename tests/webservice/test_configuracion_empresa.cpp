// The configuration dialog's logic: the checks and effects of saving, and the company test against
// the simulator.
#include "ConfiguracionEmpresa.h"
#include "OperacionesPrueba.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vts;

namespace {

// Also records the wait cursor, interleaved with the messages.
class TInteraccionConCursor : public test::TInteraccionGuionada {
  public:
    // Cursor changes and messages are stored in one list, so the tests can check that the wait
    // cursor is cleared before a message appears.
    std::vector<std::string> eventos;
    void Mensaje(const std::string& t) override {
        // The base call still fills `mensajes`, which the cases compare on their own.
        TInteraccionGuionada::Mensaje(t);
        eventos.push_back("mensaje");
    }
    void CursorEspera(bool activo) override { eventos.push_back(activo ? "espera" : "normal"); }
};

class ConfiguracionEmpresaTest : public test::TOperacionesPrueba {
  protected:
    void SetUp() override {
        TOperacionesPrueba::SetUp();
        sim::TConfigSimulador c;
        c.empresas = {{"12345", "Ab9x", "ACME Relojes"}};
        Arrancar(c);
    }
    std::string Guardado(const char* clave) { return LeerConfiguracion(dm, clave, "<none>"); }
    // This member hides the base fixture's `ui`, so every call in these tests records cursor
    // events as well.
    TInteraccionConCursor ui;
};

TEST_F(ConfiguracionEmpresaTest, GuardarCompruebaLosCodigosYGuardaLosTresValores) {
    struct TCaso {
        const char* nombre;
        std::string periodo, codigo, control;
        std::vector<std::string> mensajes;
        bool guardado;
        int32_t periodoGuardado;
    };
    // Only the first missing code is reported, even when both are empty. Codes made of blanks
    // count as given and are stored unchanged, and so is a quote inside the control code. A period
    // that is empty or not a number is stored as 5.
    const std::vector<TCaso> casos{
        {"sin codigo", "15", "", "c", {"Debe indicar el código de empresa"}, false, 0},
        {"sin control", "15", "E1", "", {"Debe indicar el código de control de la empresa"}, false, 0},
        {"sin nada", "15", "", "", {"Debe indicar el código de empresa"}, false, 0},
        {"periodo 15", "15", "E1", "C'1", {}, true, 15},
        {"periodo que no es numero", "15 min", "E1", "C1", {}, true, 5},
        {"periodo vacio", "", "E1", "C1", {}, true, 5},
        {"codigos de blancos", "7", "  ", " ", {}, true, 7},
    };
    for (const TCaso& c : casos) {
        EjecutarSQL(dm, "delete from CONFIGURACION");
        // A copy with the period set to 99 shows whether a refused save touched the program's
        // values at all.
        TValoresProceso v = valores;
        v.PeriodoActualizacion = 99;
        ui.mensajes.clear();

        const auto r = GuardarConfiguracionGeneral(dm, ui, v, c.periodo, c.codigo, c.control);
        EXPECT_EQ(r.Correcto(), c.guardado) << c.nombre;
        // The error of a refused save is the text that was shown, and it is empty when the save
        // succeeds.
        EXPECT_EQ(r.Error(), c.mensajes.empty() ? "" : c.mensajes.front()) << c.nombre;

        EXPECT_EQ(ui.mensajes, c.mensajes) << c.nombre;
        if (c.guardado) {
            EXPECT_EQ(v.PeriodoActualizacion, c.periodoGuardado) << c.nombre;
            EXPECT_EQ(Guardado("PERIODO_ACTUALIZACION_MIN"), std::to_string(c.periodoGuardado)) << c.nombre;
            EXPECT_EQ(v.CompanyId, c.codigo) << c.nombre;
            EXPECT_EQ(Guardado("companyId"), c.codigo) << c.nombre;
            EXPECT_EQ(v.CompanyCtrl, c.control) << c.nombre;
            EXPECT_EQ(Guardado("companyCtrl"), c.control) << c.nombre;
        } else {
            EXPECT_EQ(v.PeriodoActualizacion, 99) << c.nombre;
            EXPECT_EQ(v.CompanyId, valores.CompanyId) << c.nombre;
            // Every refused save leaves CONFIGURACION empty, since it was emptied at the start of
            // the case.
            EXPECT_EQ(dm.ContarRegistros("select count(*) from CONFIGURACION"), 0) << c.nombre;
        }
    }
}

// The three settings are one unit of work: the store refusing the last of them keeps the period and
// the company code it held, and the program's own values, as they were.
TEST_F(ConfiguracionEmpresaTest, UnaEscrituraRechazadaNoGuardaNingunValor) {
    TValoresProceso v = valores;
    // The first save must succeed so that there are earlier values for the refused one to keep.
    ASSERT_TRUE(GuardarConfiguracionGeneral(dm, ui, v, "15", "E1", "C1"));
    EjecutarSQL(dm, "create exception E_PRUEBA_RECHAZO 'refused by the test store'");
    // The trigger refuses only the companyCtrl row, the last of the three, so the period and the
    // company code have already been written when the failure comes.
    EjecutarSQL(dm, "create trigger TR_PRUEBA_RECHAZO for CONFIGURACION before insert as begin "
                    "if (new.CODIGO = 'companyCtrl') then exception E_PRUEBA_RECHAZO; end");

    const TValoresProceso antes = v;
    // The store's refusal reaches the caller as an exception and is not turned into a shown
    // message.
    EXPECT_THROW((void)GuardarConfiguracionGeneral(dm, ui, v, "30", "E2", "C2"), std::exception);

    EXPECT_EQ(Guardado("PERIODO_ACTUALIZACION_MIN"), "15");
    EXPECT_EQ(Guardado("companyId"), "E1");
    EXPECT_EQ(Guardado("companyCtrl"), "C1");
    EXPECT_EQ(v.PeriodoActualizacion, antes.PeriodoActualizacion);
    EXPECT_EQ(v.CompanyId, "E1");
    EXPECT_EQ(v.CompanyCtrl, "C1");
}

TEST_F(ConfiguracionEmpresaTest, ProbarConexionMuestraLaEmpresaOElMotivo) {
    struct TCaso {
        const char* nombre;
        std::string codigo, control;
        sim::EFallo fallo;
        std::string mensaje;
        std::optional<std::string> empresa;
        std::size_t peticiones;
    };
    // A company reply with no result still counts as connected, with an empty company name. A
    // refusal passes on the service's own reason. A missing code is reported before any request is
    // made.
    const std::vector<TCaso> casos{
        {"codigos aceptados", "12345", "Ab9x", sim::EFallo::Ninguno,
         "Conexión establecida correctamente.\nEmpresa: ACME Relojes", "ACME Relojes", 1},
        {"codigos rechazados", "12345", "mal", sim::EFallo::Ninguno,
         "Ha habido un error al obtener los datos de la empresa: Empresa no encontrada", std::nullopt, 1},
        {"respuesta sin resultado", "12345", "Ab9x", sim::EFallo::SinResultado,
         "Conexión establecida correctamente.\nEmpresa: ", "", 1},
        {"respuesta que no es XML", "12345", "Ab9x", sim::EFallo::CuerpoBasura,
         "Error al obtener los datos de la empresa en VelTiempo", std::nullopt, 1},
        {"sin codigo", "", "Ab9x", sim::EFallo::Ninguno, "Debe indicar el código de empresa", std::nullopt,
         0},
        {"sin control", "12345", "", sim::EFallo::Ninguno, "Debe indicar el código de control de la empresa",
         std::nullopt, 0},
    };
    // The entries are tested, not the values in force.
    valores.CompanyId = "otro";
    // Values in force that differ from every entry prove that the test sends the entered codes.
    valores.CompanyCtrl = "otro";
    for (const TCaso& c : casos) {
        sim::TConfigSimulador config;
        config.empresas = {{"12345", "Ab9x", "ACME Relojes"}};
        config.fallo = c.fallo;
        // A fresh simulator for each case keeps the getCompany count to this case's requests.
        Arrancar(config);
        ui.mensajes.clear();
        ui.eventos.clear();

        const auto r = ProbarConexionEmpresa(ui, valores, opciones, c.codigo, c.control);
        // The success value is turned into an optional, so a failed call compares equal to
        // nullopt.
        EXPECT_EQ(r ? std::optional(*r) : std::nullopt, c.empresa) << c.nombre;
        EXPECT_EQ(r.Error(), r ? "" : c.mensaje) << c.nombre;

        EXPECT_EQ(ui.mensajes, std::vector<std::string>{c.mensaje}) << c.nombre;
        EXPECT_EQ(PeticionesA("getCompany.php"), c.peticiones) << c.nombre;
        // The wait cursor is shown and cleared around the request, before the message; a case that
        // makes no request shows only the message.
        const std::vector<std::string> eventos = c.peticiones
                                                     ? std::vector<std::string>{"espera", "normal", "mensaje"}
                                                     : std::vector<std::string>{"mensaje"};
        EXPECT_EQ(ui.eventos, eventos) << c.nombre;
    }
    // Testing the connection writes no setting, whatever the outcome.
    EXPECT_EQ(dm.ContarRegistros("select count(*) from CONFIGURACION"), 0); // a test saves nothing
}

TEST_F(ConfiguracionEmpresaTest, ServicioInalcanzable) {
    ServicioInalcanzable();
    EXPECT_FALSE(ProbarConexionEmpresa(ui, valores, opciones, "12345", "Ab9x"));
    // When the connection is refused, the reason is added on a second line under the general error
    // text.
    EXPECT_EQ(ui.mensajes,
              std::vector<std::string>{"Error al obtener los datos de la empresa en VelTiempo.\nEl "
                                       "servidor de VelTiempo ha rechazado la conexión."});
    // Even when the connection fails, the cursor is back to normal before the message is shown.
    EXPECT_EQ(ui.eventos, (std::vector<std::string>{"espera", "normal", "mensaje"}));
}

} // namespace
