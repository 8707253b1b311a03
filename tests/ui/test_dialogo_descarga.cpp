// The full download dialog against an emulated terminal with several thousand records: completed,
// cancelled half-way, and refused; nothing stored twice and no new-record mark cleared.
#include "DescargarTodosMarcajes.h"
#include "PruebaDialogos.h"

#include <QProgressBar>
#include <QStackedWidget>

using namespace vts;
using test::AlAbrirse;
using test::Hijo;
using ui::TfrmDescargarTodosMarcajes;

namespace {

constexpr int kRegistros = 3000;

class DialogoDescarga : public test::DialogoPrueba {
  protected:
    // Opens the dialog from the window's button, checks the start panel, presses "Descargar" and
    // runs `despues` on the dialog once the download handler has returned.
    void Descargar(const std::function<void(TfrmDescargarTodosMarcajes&)>& despues) {
        bool abierto = false;
        AlAbrirse<TfrmDescargarTodosMarcajes>([&](TfrmDescargarTodosMarcajes& d) {
            abierto = true;
            EXPECT_FALSE(v.Temporizador().Habilitado());
            EXPECT_EQ(Panel(d), "gbInicio");
            Hijo<QAbstractButton>(d, "bDescargar").click();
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
    void SinDuplicadosNiMarcasBorradas() {
        EXPECT_EQ(Contar("select count(*) from (select PERSON_ID, FECHA_HORA from MARCAJES "
                         "group by PERSON_ID, FECHA_HORA having count(*) > 1)"),
                  0);
        for (const auto& m : emulador->Marcajes())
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
        v.ui.alProcesar = [&] {
            auto* d = qobject_cast<TfrmDescargarTodosMarcajes*>(QApplication::activeModalWidget());
            if (!d || !d->Descargando()) return;
            d->close(); // the close box does nothing during the download
            cerrable = cerrable && !d->isVisible();
        };
        Descargar([&](TfrmDescargarTodosMarcajes& d) {
            EXPECT_EQ(Panel(d), "gbDescargado");
            auto& barra = Hijo<QProgressBar>(d, "GaugeTerminal");
            EXPECT_EQ(barra.value(), kRegistros);
            EXPECT_EQ(barra.maximum(), kRegistros);
            Hijo<QAbstractButton>(d, "bAceptar").click();
            EXPECT_FALSE(d.isVisible());
        });
        v.ui.alProcesar = nullptr;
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
    const int32_t t = TerminalIP("T-ENT", 4, emulador->Puerto());
    Ventana(t);
    v.ui.alProcesar = [&] {
        auto* d = qobject_cast<TfrmDescargarTodosMarcajes*>(QApplication::activeModalWidget());
        if (d && d->Descargando() && Hijo<QProgressBar>(*d, "GaugeTerminal").value() >= kRegistros / 2)
            Hijo<QAbstractButton>(*d, "bCancelarDescarga").click();
    };
    Descargar([&](TfrmDescargarTodosMarcajes& d) { EXPECT_FALSE(d.isVisible()); });
    v.ui.alProcesar = nullptr;
    const int32_t guardados = Contar("select count(*) from MARCAJES");
    EXPECT_GE(guardados, kRegistros / 2);
    EXPECT_LT(guardados, kRegistros);
    // A later full download brings the rest, once each.
    Descargar([&](TfrmDescargarTodosMarcajes& d) { EXPECT_EQ(Panel(d), "gbDescargado"); });
    EXPECT_EQ(Contar("select count(*) from MARCAJES"), kRegistros);
    SinDuplicadosNiMarcasBorradas();
}

TEST_F(DialogoDescarga, ARefusedConnectionStaysOnTheProgressPanelAndIsRecorded) {
    const int32_t t = TerminalIP("T-ENT", 4, 1); // nothing listens on port 1
    Ventana(t);
    Descargar([&](TfrmDescargarTodosMarcajes& d) {
        EXPECT_EQ(Panel(d), "gbDescargando");
        EXPECT_EQ(Hijo<QProgressBar>(d, "GaugeTerminal").value(), 0);
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_TRUE(v.ui.mensajes.empty());
    EXPECT_EQ(Campo(t, "NUM_MARCAJES_ULTIMA_DESCARGA"), "-1");
    EXPECT_EQ(Campo(t, "MENSAJE_ERROR_ULTIMA_DESCARGA"), "ERROR AL CONECTAR A LA IP 127.0.0.1:1");
    EXPECT_EQ(Contar("select count(*) from MARCAJES"), 0);
}

} // namespace
