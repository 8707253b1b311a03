// The terminal dialog's logic: the checks and store of "Guardar" and the connection test.
#include "AjustesTerminal.h"
#include "BaseDatosPrueba.h"
#include "BibliotecaGuionada.h"
#include "ConfiguracionTerminal.h"
#include "EmuladorAnviz.h"
#include "General.h"
#include "driver/ConfiguracionDriver.h"

#include <gtest/gtest.h>

using namespace vts;
using vts::test::TBibliotecaGuionada;
using TLlamadas = std::vector<std::string>;
using TTextos = std::vector<std::string>;

namespace {

// The scripted interaction also records each busy-cursor switch in order. That lets a test check
// that the cursor goes on and then off around a connection attempt.
struct TInteraccionConCursor : test::TInteraccionGuionada {
    std::vector<bool> cursor;
    void CursorEspera(bool activo) override { cursor.push_back(activo); }
};

// Each test gets a fresh test store with one inactive terminal "T1". The cursor is refreshed and
// positioned on that row, so GuardarTerminal and ProbarConexion act on it.
class ConfiguracionTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        bd.ConectarYAbrir();
        t = bd.CrearTerminal("T1", "N");
        tb().Refrescar();
        tb().Localizar(t);
    }
    TTablaCursor& tb() { return bd.dm().tbTerminales; }
    // The dialog's pending edit with these values (empty text: nothing chosen).
    void Editar(const std::string& tipo, const std::string& id, const std::string& conexion,
                const std::string& direccion) {
        tb().Editar();
        // An empty text becomes a null TValor rather than an empty string, which is how the dialog
        // shows "nothing chosen".
        auto valor = [](const std::string& s) { return s.empty() ? TValor() : TValor(s); };
        tb().Asignar("TIPO_TERMINAL", valor(tipo));
        tb().Asignar("ID_TERMINAL", valor(id));
        tb().Asignar("TIPO_CONEXION", valor(conexion));
        tb().Asignar("DIRECCION_CONEXION", valor(direccion));
    }
    // Reads the trimmed column straight from the store. This bypasses the cursor, so a pending
    // edit can be told apart from what was actually stored.
    std::string Guardado(const std::string& columna) {
        return ConsultarValor(bd.dm(),
                              "select trim(" + columna + ") from TERMINALES where ID = " + std::to_string(t));
    }
    test::TBaseDatosPrueba bd;
    TInteraccionConCursor ui;
    int32_t t = 0;
};

} // namespace

// The operator declines activation, so the row is stored inactive without running any field check.
// No message is shown, and the cursor goes back to browsing.
TEST_F(ConfiguracionTerminal, AnInactiveTerminalIsStoredUncheckedWhenTheOperatorSaysNo) {
    Editar("", "", "", "");
    ui.respuestas = {false};
    EXPECT_TRUE(GuardarTerminal(bd.dm(), ui));
    EXPECT_EQ(ui.preguntas, TTextos{"No se ha configurado el terminal como activo. ¿Quieres activarlo?"});
    EXPECT_TRUE(ui.mensajes.empty());
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::EEstado::Navegando);
    EXPECT_EQ(Guardado("ACTIVO"), "N");
    EXPECT_EQ(Guardado("TIPO_TERMINAL"), "");
}

// Each case resets the row to inactive with no type and answers yes, so ACTIVO becomes "S" and the
// checks run. They go in order: type, id, connection type, then the address required by that
// connection type. USB needs no address, and only emptiness is checked, so id "x" with an IP on
// COM passes.
TEST_F(ConfiguracionTerminal, ActivatingRunsTheChecksInOrder) {
    struct TCaso {
        const char *tipo, *id, *conexion, *direccion;
        const char* mensaje; // empty: stored
    };
    const TCaso casos[] = {
        {"", "", "", "", "Debe indicar el tipo de terminal"},
        {"ANVIZ", "", "", "", "Debe indicar el Id del Terminal"},
        {"ANVIZ", "1", "", "", "Debe indicar el tipo de conexión"},
        {"ANVIZ", "1", "IP", "", "Debe indicar la IP"},
        {"ANVIZ", "1", "COM", "", "Debe indicar el puerto COM"},
        {"ANVIZ", "1", "USB", "", ""},
        {"ANVIZ", "x", "COM", "192.168.1.5", ""}, // emptiness only, not the form
    };
    for (const auto& c : casos) {
        // The reset goes through SQL, so Refrescar is needed for the cursor to see it.
        EjecutarSQL(bd.dm(), "update TERMINALES set ACTIVO = 'N', TIPO_TERMINAL = null");
        tb().Refrescar();
        ui.mensajes.clear();
        Editar(c.tipo, c.id, c.conexion, c.direccion);
        ui.respuestas = {true};
        const bool guardado = GuardarTerminal(bd.dm(), ui).Correcto();
        EXPECT_EQ(guardado, std::string(c.mensaje).empty()) << c.mensaje;
        // A failing case shows exactly one message, the first check that failed.
        EXPECT_EQ(ui.mensajes, std::string(c.mensaje).empty() ? TTextos{} : TTextos{c.mensaje});
        if (guardado) {
            EXPECT_EQ(Guardado("ACTIVO"), "S");
            EXPECT_EQ(Guardado("DIRECCION_CONEXION"), c.direccion);
        } else {
            // The answer stays ticked in the pending edit; nothing is stored.
            EXPECT_EQ(tb().EstadoActual(), TTablaCursor::EEstado::Edicion);
            EXPECT_EQ(tb().Campo("ACTIVO").Texto(), "S");
            EXPECT_EQ(Guardado("ACTIVO"), "N");
            tb().Cancelar();
        }
    }
    // An active terminal is checked without a question.
    EXPECT_EQ(ui.preguntas.size(), std::size(casos));
    Editar("ANVIZ", "1", "IP", "");
    EXPECT_FALSE(GuardarTerminal(bd.dm(), ui));
    EXPECT_EQ(ui.preguntas.size(), std::size(casos));
}

// The row and its communication password are one unit of work: the store refusing the password
// keeps the row as it was and the operator's edit pending, to be saved again.
TEST_F(ConfiguracionTerminal, TheRowAndItsPasswordAreStoredTogether) {
    // This makes the test store refuse inserting this terminal's credential row, but only while
    // the session variable RECHAZAR is 'S'. The rechazar lambda sets that variable, so the same
    // trigger can first refuse the save and then allow it.
    EjecutarSQL(bd.dm(), "create exception E_PRUEBA_RECHAZO 'refused by the test store'");
    EjecutarSQL(bd.dm(), "create trigger TR_PRUEBA_RECHAZO for CONFIGURACION before insert as begin "
                         "if (new.CODIGO = '" +
                             ClaveCredencialTerminal(t) +
                             "' and rdb$get_context('USER_SESSION', 'RECHAZAR') = 'S') "
                             "then exception E_PRUEBA_RECHAZO; end");
    const auto rechazar = [&](bool si) {
        (void)ConsultarValor(bd.dm(), std::string("select rdb$set_context('USER_SESSION', 'RECHAZAR', '") +
                                          (si ? "S" : "N") + "') from rdb$database");
    };
    rechazar(true);
    Editar("ANVIZ", "3", "IP", "10.0.0.3");
    ui.respuestas = {true};
    // The refusal escapes as an exception. The checks below show the row unchanged, no credential
    // stored, and the edit still pending with its values.
    EXPECT_THROW((void)GuardarTerminal(bd.dm(), ui, TCredencialTerminal{"admin", "s3creto"}), std::exception);
    EXPECT_EQ(Guardado("ACTIVO"), "N");
    EXPECT_EQ(Guardado("DIRECCION_CONEXION"), "");
    EXPECT_EQ(bd.dm().ContarRegistros("select count(*) from CONFIGURACION where CODIGO = '" +
                                      ClaveCredencialTerminal(t) + "'"),
              0);
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::EEstado::Edicion);
    EXPECT_EQ(tb().Campo("DIRECCION_CONEXION").Texto(), "10.0.0.3");
    EXPECT_EQ(tb().Campo("ACTIVO").Texto(), "S");

    rechazar(false);
    // With the refusal off, saving again stores the row and the password together, and the cursor
    // returns to browsing.
    EXPECT_TRUE(GuardarTerminal(bd.dm(), ui, TCredencialTerminal{"admin", "s3creto"}));
    EXPECT_EQ(Guardado("ACTIVO"), "S");
    EXPECT_EQ(Guardado("DIRECCION_CONEXION"), "10.0.0.3");
    EXPECT_EQ(LeerCredencialTerminal(bd.dm(), t)->clave, "s3creto");
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::EEstado::Navegando);
}

TEST_F(ConfiguracionTerminal, ConnectionTestMessages) {
    struct TCaso {
        const char *tipo, *conexion;
        int32_t registro, info;
        const char* mensaje;
        bool correcta;
        TLlamadas llamadas;
    };
    // Every attempt that reached a register call ends with Disconnect, including a failed
    // register. Type "ZK" passes the checks but makes no library call. An empty type fails the
    // checks before anything else.
    const TCaso casos[] = {
        {"ANVIZ",
         "IP",
         1,
         1,
         "Conexión establecida correctamente",
         true,
         {"RegisterNet", "GetDeviceInfo", "Disconnect"}},
        {"ANVIZ",
         "IP",
         1,
         0,
         "Error al descargar la información del terminal",
         false,
         {"RegisterNet", "GetDeviceInfo", "Disconnect"}},
        // A failed register call is followed by a disconnect too.
        {"ANVIZ", "IP", -1, 1, "ERROR AL CONECTAR A LA IP 10.0.0.9", false, {"RegisterNet", "Disconnect"}},
        {"ANVIZ", "USB", 0, 1, "ERROR AL CONECTAR POR USB", false, {"RegisterUSB", "Disconnect"}},
        {"ZK", "IP", 1, 1, "Tipo de terminal no configurado para probar la conexión", false, {}},
        // Whatever the row is active or not, the checks come first.
        {"", "IP", 1, 1, "Debe indicar el tipo de terminal", false, {}},
    };
    for (const auto& c : casos) {
        TBibliotecaGuionada lib;
        // The same result is scripted for both register calls, so one table covers the IP and USB
        // cases.
        lib.registroNet = lib.registroUSB = c.registro;
        lib.infoDispositivo = c.info;
        ui.mensajes.clear();
        ui.cursor.clear();
        Editar(c.tipo, "4", c.conexion, "10.0.0.9");
        const TResultadoPrueba r = ProbarConexion(tb(), ui, lib);
        EXPECT_EQ(r.mensaje, c.mensaje);
        EXPECT_EQ(r.correcta, c.correcta) << c.mensaje;
        EXPECT_EQ(ui.mensajes, TTextos{c.mensaje});
        EXPECT_EQ(lib.Principales(), c.llamadas) << c.mensaje;
        if (!c.llamadas.empty()) {
            // The terminal number comes from the pending ID "4".
            EXPECT_EQ(lib.numeros[0], 4);
        }
        // The busy cursor is switched on and off for every case with a type, even "ZK" with no
        // call. It is not switched at all when the checks fail.
        EXPECT_EQ(ui.cursor,
                  std::string(c.tipo).empty() ? std::vector<bool>{} : (std::vector<bool>{true, false}));
        // Discards the pending edit so that the next case starts from the stored row.
        tb().Cancelar();
    }
}

// The real driver is pointed at an emulator with device number 4. The address exists only in the
// pending edit, so a successful test proves that ProbarConexion reads unsaved values.
TEST_F(ConfiguracionTerminal, ConnectionTestUsesTheUnsavedValues) {
    anviz::TConfiguracionDriver c;
    c.msConexion = 1000;
    c.msRespuesta = 300;
    anviz::ConfigurarDriver(c);
    anviz::TOpcionesEmulador o;
    o.idDispositivo = 4;
    anviz::TEmuladorEnHilo emulador(o);
    Editar("ANVIZ", "4", "IP", "127.0.0.1:" + std::to_string(emulador->Puerto()));
    EXPECT_TRUE(ProbarConexion(tb(), ui).correcta);
    EXPECT_EQ(ui.mensajes, TTextos{"Conexión establecida correctamente"});
    // Cancelar afterwards leaves the stored row as it was.
    tb().Cancelar();
    EXPECT_EQ(Guardado("DIRECCION_CONEXION"), "");
    EXPECT_EQ(Guardado("TIPO_CONEXION"), "");
}
