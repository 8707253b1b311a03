// The full download dialog against an emulated terminal with several thousand records: completed,
// cancelled half-way, and refused; nothing stored twice and no new-record mark cleared.
#include "DescargarTodosMarcajes.h"
#include "PruebaDialogos.h"

#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

using namespace vts;
using test::AlAbrirse;
using test::Hijo;
using ui::TfrmDescargarTodosMarcajes;

namespace {

constexpr int kRegistros = 3000;

class DialogoDescarga : public test::TDialogoPrueba {
  protected:
    // Opens the dialog from the window's button, checks the start panel, presses "Descargar", runs
    // `durante` on the dialog as the download starts and `despues` once it has ended.
    void Descargar(
        const std::function<void(TfrmDescargarTodosMarcajes&)>& despues,
        const std::function<void(TfrmDescargarTodosMarcajes&)>& durante = [](auto&) {}) {
        bool abierto = false;
        AlAbrirse<TfrmDescargarTodosMarcajes>([&](TfrmDescargarTodosMarcajes& d) {
            abierto = true;
            EXPECT_FALSE(v.Temporizador().Habilitado());
            EXPECT_EQ(Panel(d), "gbInicio");
            Hijo<QAbstractButton>(d, "bDescargar").click();
            durante(d);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.Descargando(); }, 60000));
            despues(d);
            if (d.isVisible()) d.close();
        });
        v.Control("bDescargarTodosMarcajes").click();
        EXPECT_TRUE(abierto);
        EXPECT_TRUE(v.Temporizador().Habilitado());
    }
    static std::string Panel(TfrmDescargarTodosMarcajes& d) {
        return Hijo<QStackedWidget>(d, "pnPaneles").currentWidget()->objectName().toStdString();
    }
    void SinDuplicadosNiMarcasBorradas() { SinDuplicadosNiMarcasBorradas(emulador); }
    void SinDuplicadosNiMarcasBorradas(anviz::TEmuladorEnHilo& terminal) {
        EXPECT_EQ(Contar("select count(*) from (select PERSON_ID, FECHA_HORA from MARCAJES "
                         "group by PERSON_ID, FECHA_HORA having count(*) > 1)"),
                  0);
        for (const auto& m : terminal->Marcajes())
            ASSERT_TRUE(m.nuevo);
    }

    anviz::TEmuladorEnHilo emulador{test::Emulador(4, kRegistros)};
};

TEST_F(DialogoDescarga, CompletesEveryRecordAndARepeatAddsNothing) {
    const int32_t t = TerminalIP("T-ENT", 4, emulador->Puerto());
    Ventana(t);
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        bool cerrable = true;
        Descargar(
            [&](TfrmDescargarTodosMarcajes& d) {
                EXPECT_EQ(Panel(d), "gbDescargado");
                auto& barra = Hijo<QProgressBar>(d, "GaugeTerminal");
                EXPECT_EQ(barra.value(), kRegistros);
                EXPECT_EQ(barra.maximum(), kRegistros);
                Hijo<QAbstractButton>(d, "bAceptar").click();
                EXPECT_FALSE(d.isVisible());
            },
            [&](TfrmDescargarTodosMarcajes& d) {
                ASSERT_TRUE(d.Descargando());
                EXPECT_EQ(Panel(d), "gbDescargando");
                d.close(); // the close box does nothing during the download
                cerrable = !d.isVisible();
            });
        EXPECT_FALSE(cerrable);
        EXPECT_EQ(Contar("select count(*) from MARCAJES"), kRegistros);
    }
    SinDuplicadosNiMarcasBorradas();
    // The attempt's time is stored by the refresh after the dialog; the counts stay as they were.
    EXPECT_NE(Campo(t, "FECHA_HORA_ULTIMA_DESCARGA"), "");
    EXPECT_EQ(Campo(t, "NUM_MARCAJES_ULTIMA_DESCARGA"), "");
    EXPECT_TRUE(v.ui.mensajes.empty());
    EXPECT_TRUE(v.ui.errores.empty());
}

TEST_F(DialogoDescarga, CancelledHalfWayKeepsWhatWasStoredAndCloses) {
    // A terminal that takes a few milliseconds over each page, so the download is still going
    // when the dialog has seen half of it.
    auto opciones = test::Emulador(4, kRegistros);
    opciones.fallos.msRetardo = 3;
    anviz::TEmuladorEnHilo lento{opciones};
    const int32_t t = TerminalIP("T-ENT", 4, lento->Puerto());
    Ventana(t);
    // "Cancelar" as soon as the dialog shows half of the records handled.
    QMetaObject::Connection cancelar;
    Descargar([&](TfrmDescargarTodosMarcajes& d) { EXPECT_FALSE(d.isVisible()); },
              [&](TfrmDescargarTodosMarcajes& d) {
                  cancelar = QObject::connect(&v.frm->Ejecuciones(), &ui::TEjecuciones::ProgresoDescarga, &d,
                                              [&d](int procesados, int) {
                                                  if (d.Descargando() && procesados >= kRegistros / 2)
                                                      Hijo<QAbstractButton>(d, "bCancelarDescarga").click();
                                              });
              });
    QObject::disconnect(cancelar);
    const int32_t guardados = Contar("select count(*) from MARCAJES");
    EXPECT_GE(guardados, kRegistros / 2);
    EXPECT_LT(guardados, kRegistros);
    // A later full download brings the rest, once each.
    Descargar([&](TfrmDescargarTodosMarcajes& d) { EXPECT_EQ(Panel(d), "gbDescargado"); });
    EXPECT_EQ(Contar("select count(*) from MARCAJES"), kRegistros);
    SinDuplicadosNiMarcasBorradas(lento);
}

TEST_F(DialogoDescarga, ARefusedConnectionStaysOnTheProgressPanelAndIsRecorded) {
    const test::TPuertoSinEscucha sinEscucha;
    const int32_t t = TerminalIP("T-ENT", 4, sinEscucha.Numero());
    Ventana(t);
    Descargar([&](TfrmDescargarTodosMarcajes& d) {
        EXPECT_EQ(Panel(d), "gbDescargando");
        EXPECT_EQ(Hijo<QProgressBar>(d, "GaugeTerminal").value(), 0);
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_TRUE(v.ui.mensajes.empty());
    EXPECT_EQ(Campo(t, "NUM_MARCAJES_ULTIMA_DESCARGA"), "-1");
    EXPECT_EQ(Campo(t, "MENSAJE_ERROR_ULTIMA_DESCARGA"), "ERROR AL CONECTAR A LA IP " +
                                                             test::DireccionLocal(sinEscucha.Numero()) +
                                                             " (conexión rechazada)");
    EXPECT_EQ(Contar("select count(*) from MARCAJES"), 0);
}

} // namespace
