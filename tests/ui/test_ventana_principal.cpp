// The main window without a run: first start, the notification area and the exit, the timer around
// the configuration dialog, the commands on the current terminal and the two web pages.
#include "ComprobacionVersion.h"
#include "Configuracion.h"
#include "General.h"
#include "ModeloTerminales.h"
#include "PruebaVentana.h"
#include "TerminalesEdit.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace vts;
using vts::test::AlAbrirse;

namespace {

constexpr const char* kPreguntaImportar =
    "¿Quieres importar los terminales configurados en la web de VelTiempo?";
constexpr const char* kPreguntaSalir =
    "Dejarán de sincronizarse marcajes con VelTiempo.\r\n¿Desea cerrar VelTiempoSync?";

// Looks up a line edit by object name and sets its text. findChild yields null when no child has
// that name and type, so a renamed control makes the test crash here instead of failing an
// expectation.
void Escribir(ui::TfrmConfiguracion& d, const char* control, const QString& texto) {
    d.findChild<QLineEdit*>(QString::fromLatin1(control))->setText(texto);
}
// click() emits the button's signals synchronously, so the dialog's save or cancel handling has
// finished before this returns.
void Pulsar(QWidget& w, const char* boton) {
    w.findChild<QAbstractButton*>(QString::fromLatin1(boton))->click();
}

} // namespace

// Neither company code is set in valores, which is the first-start condition the window reacts to
// when shown.
TEST(VentanaPrincipal, FirstStartOpensTheConfigurationAndThenAsksToImport) {
    test::TVentanaPrueba v;
    auto& frm = v.Crear();
    int dialogos = 0;
    AlAbrirse<ui::TfrmConfiguracion>([&](ui::TfrmConfiguracion& d) {
        ++dialogos;
        Escribir(d, "edCodEmpresa", QStringLiteral("EMP1"));
        // The quote in the control code must come back unchanged from the stored configuration, so
        // this also exercises how the value is written.
        Escribir(d, "edCtrlEmpresa", QStringLiteral("ctrl'1"));
        Pulsar(d, "bGuardar");
    });
    frm.show();
    // Flushes pending events so that whatever showing the window queued has run before the counts
    // are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogos, 1);
    EXPECT_EQ(v.valores.CompanyId, "EMP1");
    // Reading through the data module checks that the codes were stored, not only copied into
    // valores.
    EXPECT_EQ(LeerConfiguracion(v.bd.dm(), "companyId", ""), "EMP1");
    EXPECT_EQ(LeerConfiguracion(v.bd.dm(), "companyCtrl", ""), "ctrl'1");
    // Both codes and no terminals: the import asks (answered No here, so nothing is sent).
    EXPECT_EQ(v.ui.preguntas, std::vector<std::string>{kPreguntaImportar});
}

// A cancelled first start must leave the store empty and raise no import question.
TEST(VentanaPrincipal, CancellingAtFirstStartAsksNothingAndShowingAgainReopensIt) {
    test::TVentanaPrueba v;
    auto& frm = v.Crear();
    int dialogos = 0;
    auto cancelar = [&](ui::TfrmConfiguracion& d) {
        ++dialogos;
        Escribir(d, "edCodEmpresa", QStringLiteral("EMP1")); // discarded by Cancelar
        Pulsar(d, "bCancelar");
    };
    AlAbrirse<ui::TfrmConfiguracion>(cancelar);
    frm.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogos, 1);
    EXPECT_TRUE(v.ui.preguntas.empty());
    // The empty default comes back, so the text typed before Cancelar never reached the store.
    EXPECT_EQ(LeerConfiguracion(v.bd.dm(), "companyId", ""), "");

    // The first call hides the window shown above; the second shows it, and with the codes still
    // empty that counts as a first start again.
    frm.Mostrar1Click(); // hides
    AlAbrirse<ui::TfrmConfiguracion>(cancelar);
    frm.Mostrar1Click(); // shows: the dialog comes up again
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogos, 2);
}

// Both codes are set to "x", so showing the window opens no configuration dialog.
TEST(VentanaPrincipal, CloseBoxHidesAndTheMenuEntryFollowsTheWindow) {
    test::TVentanaPrueba v;
    v.valores.CompanyId = v.valores.CompanyCtrl = "x";
    auto& frm = v.Crear();
    QSignalSpy terminada(&frm, &ui::TfrMain::AplicacionTerminada);
    frm.show();
    QCoreApplication::processEvents();
    // The entry names the action it would perform next, so it reads Ocultar while the window is
    // visible.
    EXPECT_EQ(frm.Mostrar1().text(), "Ocultar");

    frm.close();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(frm.Mostrar1().text(), "Mostrar");
    frm.Mostrar1().trigger();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.Mostrar1().text(), "Ocultar");
    v.Control("bOcultar").click();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(frm.Mostrar1().text(), "Mostrar");

    // "Cerrar" answered No: still hidden and running; Yes: the program ends.
    v.ui.respuestas = {false};
    frm.Cerrar1().trigger();
    EXPECT_FALSE(frm.isVisible());
    // After a No the exit flag stays false and AplicacionTerminada has not been emitted.
    EXPECT_FALSE(frm.CerrarAplicacion());
    EXPECT_EQ(terminada.count(), 0);
    v.ui.respuestas = {true};
    frm.Cerrar1().trigger();
    // Both triggers asked the same exit question, once for the No and once for the Yes.
    EXPECT_EQ(v.ui.preguntas, (std::vector<std::string>{kPreguntaSalir, kPreguntaSalir}));
    EXPECT_EQ(terminada.count(), 1);
}

// bandeja=false simulates a desktop with no notification area, where hiding would leave no way
// back to the window.
TEST(VentanaPrincipal, WithoutANotificationAreaClosingMinimisesInstead) {
    test::TVentanaPrueba v(/*bandeja=*/false);
    v.valores.CompanyId = v.valores.CompanyCtrl = "x";
    auto& frm = v.Crear();
    QSignalSpy terminada(&frm, &ui::TfrMain::AplicacionTerminada);
    frm.show();
    QCoreApplication::processEvents();
    // Each closing route runs after showNormal, so every pass starts from a restored window and
    // checks that this route minimises it.
    for (auto cerrar :
         {std::function<void()>([&] { frm.close(); }), std::function<void()>([&] { frm.bOcultarClick(); })}) {
        frm.showNormal();
        cerrar();
        EXPECT_TRUE(frm.isVisible());
        EXPECT_TRUE(frm.isMinimized());
    }
    v.ui.respuestas = {true};
    v.Control("bbSalir").click();
    EXPECT_EQ(terminada.count(), 1);
}

TEST(VentanaPrincipal, ConfigurationPausesTheTimerAndRestartsItWithTheStoredPeriod) {
    struct TCaso {
        const char* nombre;
        bool guardar;
        int64_t intervaloEsperado;
    };
    for (const TCaso& c :
         {TCaso{"saved 15", true, 15 * 60000}, TCaso{"cancelled, 7 stored meanwhile", false, 7 * 60000}}) {
        SCOPED_TRACE(c.nombre);
        test::TVentanaPrueba v;
        v.valores.CompanyId = v.valores.CompanyCtrl = "x";
        auto& frm = v.Crear();
        frm.FormCreate();
        ASSERT_TRUE(v.Temporizador().Habilitado());
        // Before any change the timer runs with 5 minutes, 300000 ms.
        ASSERT_EQ(v.Temporizador().Intervalo(), 5 * 60000);
        bool pausado = false;
        AlAbrirse<ui::TfrmConfiguracion>([&](ui::TfrmConfiguracion& d) {
            // Checked inside the handler, so it captures the timer state while the dialog is open.
            pausado = !v.Temporizador().Habilitado();
            EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edCtrlEmpresa"))->echoMode(),
                      QLineEdit::Password);
            if (c.guardar) {
                d.findChild<QSpinBox*>(QStringLiteral("edPeriodoActualizacion"))->setValue(15);
                Pulsar(d, "bGuardar");
            } else {
                GuardarConfiguracion(v.bd.dm(), "PERIODO_ACTUALIZACION_MIN", "7");
                Pulsar(d, "bCancelar");
            }
        });
        v.Control("bConfiguracion").click();
        EXPECT_TRUE(pausado);
        EXPECT_TRUE(v.Temporizador().Habilitado());
        EXPECT_EQ(v.Temporizador().Intervalo(), c.intervaloEsperado);
    }
}

TEST(VentanaPrincipal, TerminalCommandsNeedATerminalAndPauseTheTimerAroundTheirDialog) {
    test::TVentanaPrueba v;
    v.valores.CompanyId = v.valores.CompanyCtrl = "x";
    auto& frm = v.Crear();
    frm.FormCreate();
    // With the terminal table still empty, each of these five commands must only report that no
    // terminal is selected.
    const char* comandos[] = {"bModificarTerminal", "bBuscarMarcajes", "bDescargarTodosMarcajes",
                              "bBorrarTerminal", "bSincronizarTerminal"};
    for (const char* b : comandos) {
        SCOPED_TRACE(b);
        v.ui.mensajes.clear();
        v.Control(b).click();
        EXPECT_EQ(v.ui.mensajes, std::vector<std::string>{"Debe seleccionar un terminal"});
    }

    const int32_t activo = v.bd.CrearTerminal("T1", "S");
    frm.RefrescarTerminales();
    // After the refresh the table cursor sits on the only row, which makes it the current terminal
    // for the commands below.
    ASSERT_EQ(v.bd.dm().tbTerminales.Campo("ID").Entero(), activo);
    // Each dialog opens with the timer paused, and the timer runs again once it is closed.
    for (const char* b : {"bModificarTerminal", "bBuscarMarcajes", "bDescargarTodosMarcajes"}) {
        SCOPED_TRACE(b);
        bool abierto = false, pausado = false;
        // A QDialog handler matches whichever dialog each command opens; reject closes it without
        // accepting.
        AlAbrirse<QDialog>([&](QDialog& d) {
            abierto = true;
            pausado = !v.Temporizador().Habilitado();
            d.reject();
        });
        v.Control(b).click();
        EXPECT_TRUE(abierto);
        EXPECT_TRUE(pausado);
        EXPECT_TRUE(v.Temporizador().Habilitado());
    }
    // Deleting asks first (No here) with the timer paused, and keeps the row on No.
    bool pausado = false;
    // The hook runs while the deletion question is pending, which is when the timer must be
    // paused. It is cleared afterwards so later questions do not overwrite the flag.
    v.ui.alPreguntar = [&](const std::string&) { pausado = !v.Temporizador().Habilitado(); };
    v.Control("bBorrarTerminal").click();
    v.ui.alPreguntar = nullptr;
    EXPECT_TRUE(pausado);
    EXPECT_TRUE(v.Temporizador().Habilitado());
    // Without a Yes answer the row is kept.
    EXPECT_EQ(v.bd.dm().ContarRegistros("select count(*) from TERMINALES"), 1);

    // An inactive terminal: the full download refuses; double-click opens the configuration.
    EjecutarSQL(v.bd.dm(), "update TERMINALES set ACTIVO = 'N' where ID = " + std::to_string(activo));
    frm.RefrescarTerminales();
    v.ui.mensajes.clear();
    v.Control("bDescargarTodosMarcajes").click();
    EXPECT_EQ(v.ui.mensajes, (std::vector<std::string>{"El terminal no está activo"}));
    bool configuracion = false;
    AlAbrirse<ui::TfrmTerminalesEdit>([&](ui::TfrmTerminalesEdit& d) {
        configuracion = true;
        d.reject();
    });
    frm.dbgTerminalesDblClick();
    EXPECT_TRUE(configuracion);
}

TEST(VentanaPrincipal, GridSelectionIsTheCurrentTerminal) {
    test::TVentanaPrueba v;
    v.valores.CompanyId = v.valores.CompanyCtrl = "x";
    const int32_t a = v.bd.CrearTerminal("A"), b = v.bd.CrearTerminal("B");
    // Refreshed before the window is created, so its model loads both rows.
    v.bd.dm().tbTerminales.Refrescar();
    auto& frm = v.Crear();
    auto& rejilla = v.Control<QTableView>("dbgTerminales");
    // FilaDeId maps a key to its grid row, so the test does not rely on row order. Selecting the
    // row moves the table cursor to that terminal.
    rejilla.selectRow(frm.Modelo().FilaDeId(b));
    EXPECT_EQ(v.bd.dm().tbTerminales.Campo("ID").Entero(), b);
    // After the reload the grid returns to the same terminal by its ID, not by its row number.
    frm.RefrescarTerminales(); // keeps the row by its key
    EXPECT_EQ(rejilla.currentIndex().row(), frm.Modelo().FilaDeId(b));
    rejilla.selectRow(frm.Modelo().FilaDeId(a));
    EXPECT_EQ(v.bd.dm().tbTerminales.Campo("ID").Entero(), a);
}

TEST(VentanaPrincipal, HelpAndNewVersionNoticeOpenTheirPages) {
    test::TVentanaPrueba v;
    v.valores.CompanyId = v.valores.CompanyCtrl = "x";
    auto& frm = v.Crear();
    frm.show();
    QCoreApplication::processEvents();
    v.Control("bAyuda").click();
    // QLabel has no click(), so a real mouse event is sent to reach the label's link handling.
    QTest::mouseClick(&v.Control<QLabel>("lbNuevaVersion"), Qt::LeftButton);
    // paginas records the opened addresses in order: help first, then download.
    EXPECT_EQ(v.paginas, (std::vector<std::string>{URLPaginaAyuda("www.veltiempo.com"),
                                                   URLPaginaDescarga("www.veltiempo.com")}));
}
