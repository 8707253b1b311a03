// The terminal configuration dialog over a terminal as the import leaves it: set up over TCP and
// over a serial line, tested, activated through the checks, cancelled; deletion; double-click.
#include "AjustesTerminal.h"
#include "BuscarMarcajes.h"
#include "PruebaDialogos.h"
#include "TerminalesEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace vts;
using test::AlAbrirse;
using test::Hijo;
using ui::TfrmTerminalesEdit;

namespace {

// Question on save when ACTIVO is unticked; the tests compare the recorded questions with it.
constexpr const char* kPreguntaActivar = "No se ha configurado el terminal como activo. ¿Quieres activarlo?";

// Fixture for the terminal dialog tests: terminals shaped like the import's, the dialog opened
// from the window's button, and helpers that edit its controls as the operator would.
class DialogoTerminal : public test::TDialogoPrueba {
  protected:
    // A terminal as the import creates it: code and description, inactive, nothing else.
    int32_t Importado() {
        // Created inactive, then TIPO_TERMINAL and ID_TERMINAL set to null, so the dialog opens
        // with no type and no device id.
        const int32_t id = v.bd.CrearTerminal("T-ENT", "N");
        Sql("update TERMINALES set TIPO_TERMINAL = null, ID_TERMINAL = null where ID = " +
            std::to_string(id));
        return id;
    }
    // Opens the dialog from the window's button and runs `accion` in it.
    void Configurar(const std::function<void(TfrmTerminalesEdit&)>& accion) {
        // Set only when the dialog opened inside the click's modal loop.
        bool abierto = false;
        AlAbrirse<TfrmTerminalesEdit>([&](TfrmTerminalesEdit& d) {
            abierto = true;
            // The window's sync timer stays off while the dialog is modal and comes back on once
            // it closes, checked after the click.
            EXPECT_FALSE(v.Temporizador().Habilitado());
            accion(d);
            // Rejected only if `accion` left it open; a successful save has already closed it.
            if (d.isVisible()) d.reject();
        });
        // Returns only after the dialog has closed.
        v.Control("bModificarTerminal").click();
        EXPECT_TRUE(abierto);
        EXPECT_TRUE(v.Temporizador().Habilitado());
    }
    static void Escribir(TfrmTerminalesEdit& d, const char* control, const QString& texto) {
        auto& e = Hijo<QLineEdit>(d, control);
        e.setText(texto);
        // setText does not emit textEdited, which Qt raises only for user edits; emitting it by
        // hand makes the dialog react as to typing.
        emit e.textEdited(texto);
    }
    static void Elegir(TfrmTerminalesEdit& d, const char* combo, const QString& texto) {
        auto& c = Hijo<QComboBox>(d, combo);
        // A text not in the list gives -1 from findText, and setCurrentIndex(-1) leaves the combo
        // with no selection.
        c.setCurrentIndex(c.findText(texto));
    }
    // Terminal types show their name and store their code.
    static void ElegirTipo(TfrmTerminalesEdit& d, const char* codigo) {
        auto& c = Hijo<QComboBox>(d, "dbcbTipoTerminal");
        // Looked up by item data, which holds the code, not by the shown name.
        c.setCurrentIndex(c.findData(QString::fromUtf8(codigo)));
    }
    static void Pulsar(QWidget& d, const char* boton) { Hijo<QAbstractButton>(d, boton).click(); }
    // Tests the connection and returns the message, checking the dialog is disabled meanwhile.
    std::string Probar(TfrmTerminalesEdit& d) {
        // alMensaje fires while the message box is shown, still inside the test, so it records
        // whether the dialog was disabled then; cleared afterwards so later boxes do not touch
        // `d`.
        bool deshabilitado = false;
        v.ui.alMensaje = [&](const std::string&) { deshabilitado = !d.isEnabled(); };
        // Cleared so the result is this test's message, or empty if no box came.
        v.ui.mensajes.clear();
        Pulsar(d, "bProbarConexion");
        v.ui.alMensaje = nullptr;
        EXPECT_TRUE(d.isEnabled());
        EXPECT_TRUE(deshabilitado);
        return v.ui.mensajes.empty() ? std::string() : v.ui.mensajes.back();
    }
};

TEST_F(DialogoTerminal, ConfiguredOverTcpTestedAndActivatedOnSave) {
    // Emulated terminal with device id 3 and no records, reached over loopback.
    anviz::TEmuladorEnHilo emulador{test::Emulador(3, 0)};
    const int32_t id = Importado();
    Ventana(id);
    const QString direccion = QStringLiteral("127.0.0.1:%1").arg(emulador->Puerto());
    Configurar([&](TfrmTerminalesEdit& d) {
        EXPECT_EQ(Hijo<QLineEdit>(d, "dbeCodTerminal").text(), QStringLiteral("T-ENT"));
        // The code comes from the import and cannot be edited here.
        EXPECT_FALSE(Hijo<QLineEdit>(d, "dbeCodTerminal").isEnabled());
        // Never downloaded: no outcome groups; no connection type: no address control.
        EXPECT_TRUE(Hijo<QGroupBox>(d, "gbDatosUltimaDescarga").isHidden());
        EXPECT_TRUE(Hijo<QGroupBox>(d, "gbDatosUltimoEnvio").isHidden());
        EXPECT_TRUE(Hijo<QLabel>(d, "lbDireccionConexion").isHidden());
        ElegirTipo(d, "ANVIZ");
        Escribir(d, "dbeIdTerminal", QStringLiteral("3"));
        // Every connection type in turn: the dialog keeps the size it opened with.
        const QSize tamano = d.size();
        for (const char* tipo : {"COM", "USB", "IP"}) {
            Elegir(d, "dbcbTipoConexion", QString::fromLatin1(tipo));
            QApplication::processEvents();
            EXPECT_EQ(d.size(), tamano) << tipo;
        }
        EXPECT_EQ(Hijo<QLabel>(d, "lbDireccionConexion").text(), QStringLiteral("IP"));
        EXPECT_FALSE(Hijo<QLineEdit>(d, "dbeDireccionConexionIP").isHidden());
        EXPECT_TRUE(Hijo<QComboBox>(d, "dbcbDireccionConexionCOM").isHidden());
        Escribir(d, "dbeDireccionConexionIP", direccion);
        EXPECT_EQ(Probar(d), "Conexión establecida correctamente");
        // The test stored nothing.
        EXPECT_EQ(Campo(id, "TIPO_CONEXION"), "");
        // Queued Yes for the activation question, since the imported terminal is inactive.
        v.ui.respuestas = {true};
        Pulsar(d, "bGuardar");
        EXPECT_FALSE(d.isVisible());
    });
    // Exactly one question: the activation one.
    EXPECT_EQ(v.ui.preguntas, std::vector<std::string>{kPreguntaActivar});
    EXPECT_EQ(Campo(id, "ACTIVO"), "S");
    EXPECT_EQ(Campo(id, "TIPO_TERMINAL"), "ANVIZ");
    EXPECT_EQ(Campo(id, "ID_TERMINAL"), "3");
    EXPECT_EQ(Campo(id, "TIPO_CONEXION"), "IP");
    EXPECT_EQ(Campo(id, "DIRECCION_CONEXION"), direccion.toStdString());
}

TEST_F(DialogoTerminal, ConfiguredOverASerialLineAndRefusedWhereNothingAnswers) {
    // Emulated terminal with device id 5 on a pseudo-terminal instead of TCP.
    anviz::TEmuladorEnHilo emulador{test::Emulador(5, 0, true)};
    // Index 1 maps COM2 to the emulator's pseudo-terminal; ConfigurarDriver runs again because
    // SetUp already applied `ajustes` without it, and TearDown restores the defaults.
    ajustes.puertosCOM[1] = emulador->RutaPty(); // COM2 is this line
    ConfigurarDriver(ajustes);
    const int32_t id = Importado();
    Ventana(id);
    Configurar([&](TfrmTerminalesEdit& d) {
        ElegirTipo(d, "ANVIZ");
        Escribir(d, "dbeIdTerminal", QStringLiteral("5"));
        Elegir(d, "dbcbTipoConexion", QStringLiteral("COM"));
        EXPECT_EQ(Hijo<QLabel>(d, "lbDireccionConexion").text(), QStringLiteral("Puerto COM"));
        EXPECT_TRUE(Hijo<QLineEdit>(d, "dbeDireccionConexionIP").isHidden());
        Elegir(d, "dbcbDireccionConexionCOM", QStringLiteral("COM2"));
        EXPECT_EQ(Probar(d), "Conexión establecida correctamente");
        // A port behind which no terminal listens: the library's text, unchanged.
        Elegir(d, "dbcbDireccionConexionCOM", QStringLiteral("COM8"));
        // COM8 has no mapping, so the probe fails with the driver's message.
        EXPECT_EQ(Probar(d), "ERROR AL CONECTAR POR EL PUERTO COM8 (el dispositivo no existe)");
        Elegir(d, "dbcbDireccionConexionCOM", QStringLiteral("COM2"));
        v.ui.respuestas = {true};
        Pulsar(d, "bGuardar");
    });
    EXPECT_EQ(Campo(id, "TIPO_CONEXION"), "COM");
    EXPECT_EQ(Campo(id, "DIRECCION_CONEXION"), "COM2");
    EXPECT_EQ(Campo(id, "ACTIVO"), "S");
}

TEST_F(DialogoTerminal, ACommunicationPasswordSignsInTheTestAndIsStoredProtected) {
    auto opciones = test::Emulador(2, 0);
    // The emulator asks for user admin and that password, so the first probe, with no credentials,
    // must not succeed.
    opciones.fallos.usuario = "admin";
    opciones.fallos.clave = "s3cr'to";
    anviz::TEmuladorEnHilo emulador{opciones};
    const int32_t id = v.bd.CrearTerminal("T-ENT", "S");
    // Set up directly in SQL over IP, active, so the dialog can probe at once.
    Sql("update TERMINALES set ID_TERMINAL = '2', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '127.0.0.1:" +
        std::to_string(emulador->Puerto()) + "' where ID = " + std::to_string(id));
    Ventana(id);
    Configurar([&](TfrmTerminalesEdit& d) {
        EXPECT_NE(Probar(d), "Conexión establecida correctamente");
        Escribir(d, "dbeUsuarioComunicacion", QStringLiteral("admin"));
        Escribir(d, "dbeClaveComunicacion", QStringLiteral("s3cr'to"));
        // The password field is masked.
        EXPECT_EQ(Hijo<QLineEdit>(d, "dbeClaveComunicacion").echoMode(), QLineEdit::Password);
        EXPECT_EQ(Probar(d), "Conexión establecida correctamente");
        Pulsar(d, "bGuardar");
        EXPECT_FALSE(d.isVisible());
    });
    // Read back through LeerCredencialTerminal: it must succeed and return both values.
    const auto guardada = LeerCredencialTerminal(v.bd.dm(), id);
    ASSERT_TRUE(guardada.Correcto());
    EXPECT_EQ(guardada->usuario, "admin");
    EXPECT_EQ(guardada->clave, "s3cr'to");
    // No CONFIGURACION value contains the password's text, so it is not stored in plain form.
    EXPECT_EQ(Contar("select count(*) from CONFIGURACION where VALOR containing 's3cr'"), 0);
    // Shown again masked when the dialog opens, and kept by a save that did not touch it.
    Configurar([&](TfrmTerminalesEdit& d) {
        EXPECT_EQ(Hijo<QLineEdit>(d, "dbeUsuarioComunicacion").text(), QStringLiteral("admin"));
        Escribir(d, "dbeIdTerminal", QStringLiteral("2"));
        Pulsar(d, "bGuardar");
    });
    EXPECT_EQ(LeerCredencialTerminal(v.bd.dm(), id)->clave, "s3cr'to");
}

// A save the store refuses: the box gives the operator's words, not the engine's English, and the
// dialog stays open with nothing stored.
TEST_F(DialogoTerminal, ARefusedSaveIsToldInTheOperatorsWordsAndKeepsTheDialogOpen) {
    const int32_t id = v.bd.CrearTerminal("T-ENT", "S");
    Sql("update TERMINALES set TIPO_CONEXION = 'USB' where ID = " + std::to_string(id));
    // An exception and a before-update trigger make every update of TERMINALES fail with the
    // engine's English text.
    Sql("create exception E_PRUEBA_RECHAZO 'refused by the test store'");
    Sql("create trigger TR_PRUEBA_RECHAZO for TERMINALES before update as begin exception E_PRUEBA_RECHAZO; "
        "end");
    Ventana(id);
    Configurar([&](TfrmTerminalesEdit& d) {
        Escribir(d, "dbeIdTerminal", QStringLiteral("4"));
        Pulsar(d, "bGuardar");
        EXPECT_TRUE(d.isVisible());
    });
    ASSERT_EQ(v.ui.errores.size(), 1u);
    // The box carries the Spanish store message, not the engine's text.
    EXPECT_EQ(v.ui.errores[0].find("refused"), std::string::npos) << v.ui.errores[0];
    EXPECT_NE(v.ui.errores[0].find("No se ha podido leer o guardar en la base de datos."), std::string::npos)
        << v.ui.errores[0];
    // ID_TERMINAL keeps CrearTerminal's "0", not the 4 typed, so nothing was stored.
    EXPECT_EQ(Campo(id, "ID_TERMINAL"), "0");
}

TEST_F(DialogoTerminal, TheChecksKeepTheDialogOpenWithActivoTicked) {
    const int32_t id = Importado();
    Ventana(id);
    struct TCaso {
        const char *tipo, *numero, *conexion, *direccion, *mensaje;
    };
    // Each case leaves one required value empty; in the last, COM is chosen but the port combo is
    // never set.
    const TCaso casos[] = {
        {"", "1", "IP", "10.0.0.1", "Debe indicar el tipo de terminal"},
        {"ANVIZ", "", "IP", "10.0.0.1", "Debe indicar el Id del Terminal"},
        {"ANVIZ", "1", "", "", "Debe indicar el tipo de conexión"},
        {"ANVIZ", "1", "IP", "", "Debe indicar la IP"},
        {"ANVIZ", "1", "COM", "", "Debe indicar el puerto COM"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        v.ui.mensajes.clear();
        Configurar([&](TfrmTerminalesEdit& d) {
            ElegirTipo(d, c.tipo);
            Escribir(d, "dbeIdTerminal", QString::fromUtf8(c.numero));
            Elegir(d, "dbcbTipoConexion", QString::fromUtf8(c.conexion));
            Escribir(d, "dbeDireccionConexionIP", QString::fromUtf8(c.direccion));
            v.ui.respuestas = {true};
            Pulsar(d, "bGuardar");
            // After the refused save the dialog stays open with Activo ticked, while ACTIVO in the
            // store stays N.
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(Hijo<QCheckBox>(d, "dbchkActivo").isChecked());
            // The connection test runs the same checks first, whatever ACTIVO holds.
            Pulsar(d, "bProbarConexion");
        });
        // Two boxes per case, same text: one from the save and one from the probe.
        EXPECT_EQ(v.ui.mensajes, (std::vector<std::string>{c.mensaje, c.mensaje}));
        EXPECT_EQ(Campo(id, "ACTIVO"), "N");
    }
}

TEST_F(DialogoTerminal, CancelAndTheCloseBoxDiscardTheEditAndNoStoresAnInactiveTerminalAsItIs) {
    const int32_t id = Importado();
    // A failed last download is recorded so the outcome group shows, with -1 as its count.
    Sql("update TERMINALES set FECHA_HORA_ULTIMA_DESCARGA = '12/01/2026 08:00:00', "
        "NUM_MARCAJES_ULTIMA_DESCARGA = -1, MENSAJE_ERROR_ULTIMA_DESCARGA = 'ERROR AL CONECTAR' where ID = " +
        std::to_string(id));
    Ventana(id);
    // "close" uses the dialog's close box; the other closes by pressing bCancelar.
    for (const char* cierre : {"bCancelar", "close"}) {
        SCOPED_TRACE(cierre);
        Configurar([&](TfrmTerminalesEdit& d) {
            EXPECT_FALSE(Hijo<QGroupBox>(d, "gbDatosUltimaDescarga").isHidden());
            EXPECT_EQ(Hijo<QLineEdit>(d, "dbeNumDescarga").text(), QStringLiteral("-1"));
            Escribir(d, "dbeIdTerminal", QStringLiteral("9"));
            Hijo<QCheckBox>(d, "dbchkActivo").setChecked(true);
            if (std::string(cierre) == "close")
                d.close();
            else
                Pulsar(d, cierre);
            EXPECT_FALSE(d.isVisible());
        });
        // After a refresh that would store a pending edit, neither the 9 nor the ticked box
        // reached the store.
        v.frm->RefrescarTerminales(); // a pending edit would be stored here
        EXPECT_EQ(Campo(id, "ID_TERMINAL"), "");
        EXPECT_EQ(Campo(id, "ACTIVO"), "N");
    }
    // Answering No stores an inactive terminal with empty values, unchecked.
    Configurar([&](TfrmTerminalesEdit& d) {
        // Only the connection type changes; the queued No declines activation.
        Elegir(d, "dbcbTipoConexion", QStringLiteral("USB"));
        v.ui.respuestas = {false};
        Pulsar(d, "bGuardar");
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(Campo(id, "TIPO_CONEXION"), "USB");
    EXPECT_EQ(Campo(id, "ACTIVO"), "N");
    EXPECT_EQ(Campo(id, "TIPO_TERMINAL"), "");
}

TEST_F(DialogoTerminal, DeleteAsksAndRemovesOnlyTheTerminalRow) {
    const int32_t id = Importado();
    // A punch on the terminal that must outlive its deletion.
    Sql("insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values (1, " + std::to_string(id) +
        ", '7', '12/01/2026 08:00:00')");
    Ventana(id);
    // No keeps the row, then Yes deletes it; both times one question is asked and the timer is
    // back on.
    for (bool si : {false, true}) {
        v.ui.respuestas = {si};
        v.ui.preguntas.clear();
        v.Control("bBorrarTerminal").click();
        EXPECT_EQ(v.ui.preguntas, std::vector<std::string>{ui::kPreguntaBorrarTerminal});
        EXPECT_EQ(Contar("select count(*) from TERMINALES"), si ? 0 : 1);
        EXPECT_TRUE(v.Temporizador().Habilitado());
    }
    EXPECT_EQ(Contar("select count(*) from MARCAJES"), 1);
    // The grid shows no rows after the deletion.
    EXPECT_EQ(v.frm->Modelo().rowCount(), 0);
    // Nothing left to delete.
    v.ui.mensajes.clear();
    // With no row left to select, the button shows a box instead of asking.
    v.Control("bBorrarTerminal").click();
    EXPECT_EQ(v.ui.mensajes, std::vector<std::string>{"Debe seleccionar un terminal"});
}

TEST_F(DialogoTerminal, DoubleClickSearchesAnActiveTerminalAndConfiguresAnInactiveOne) {
    const int32_t inactivo = Importado();
    const int32_t activo = v.bd.CrearTerminal("T-ALM", "S");
    for (auto [id, buscar] : {std::pair{activo, true}, std::pair{inactivo, false}}) {
        SCOPED_TRACE(buscar);
        // The window is rebuilt for each terminal so the grid opens with that one selected.
        v.frm.reset();
        Ventana(id);
        const char* abierto = nullptr;
        // QDialog matches whichever modal dialog opens; its class name tells which one the
        // double-click chose.
        AlAbrirse<QDialog>([&](QDialog& d) {
            abierto = d.metaObject()->className();
            d.reject();
        });
        v.frm->dbgTerminalesDblClick();
        ASSERT_NE(abierto, nullptr);
        EXPECT_STREQ(abierto, buscar ? ui::TfrmBuscarMarcajes::staticMetaObject.className()
                                     : TfrmTerminalesEdit::staticMetaObject.className());
    }
}

} // namespace
