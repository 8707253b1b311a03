// The punch search dialog: opening on the pending punches, each state and a day range, texts
// matched literally, the grid reading as it scrolls, and the resend of a refused punch through the
// simulator.
#include "BuscarMarcajes.h"
#include "ModeloMarcajes.h"
#include "PruebaDialogos.h"
#include "Textos.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

using namespace vts;
using test::AlAbrirse;
using test::Hijo;
using ui::TfrmBuscarMarcajes;

namespace {

// Fixture for the search tests: it lays punches straight into MARCAJES and drives the dialog
// opened from the window's button.
class DialogoBusqueda : public test::TDialogoPrueba {
  protected:
    // Inserts one punch for `terminal` and returns its id, taken from GEN_MARCAJES. `enviado` and
    // `mensaje` go into the SQL as written, so callers pass the literal null (the defaults: a
    // pending punch) or a quoted value such as 'OK'. The person goes through Entrecomillar, so a
    // name like O'Brien is stored intact. Dates are month/day/year: "01/05/2026" falls on the
    // 2026-01-05 day the first test filters by.
    int32_t Marcaje(int32_t terminal, const std::string& persona, const std::string& fecha,
                    const std::string& enviado = "null", const std::string& mensaje = "null") {
        const int32_t id = v.bd.dm().SiguienteId("GEN_MARCAJES", 1);
        Sql("insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, "
            "MENSAJE_ERROR_ENVIO, TIPO_INCIDENCIA) values (" +
            std::to_string(id) + ", " + std::to_string(terminal) + ", " + Entrecomillar(persona) + ", '" +
            fecha + "', " + enviado + ", " + mensaje + ", '0')");
        return id;
    }
    // Opens the search from the window's button and runs `accion` in it; the count is in.
    void Buscar(const std::function<void(TfrmBuscarMarcajes&)>& accion) {
        // Set only inside the callback, which runs in the modal loop the button's click starts, so
        // a dialog that never opens fails the check after the click.
        bool abierto = false;
        AlAbrirse<TfrmBuscarMarcajes>([&](TfrmBuscarMarcajes& d) {
            abierto = true;
            // The window's sync timer must be off while the dialog is modal, and on again once the
            // click has returned.
            EXPECT_FALSE(v.Temporizador().Habilitado());
            // Called before `accion` so the count label is complete on entry; the case loop calls
            // it again after each search for the same reason.
            d.CompletarCuenta();
            accion(d);
            // Ends the modal loop; without it the click on the window's button would not return.
            d.reject();
        });
        v.Control("bBuscarMarcajes").click();
        EXPECT_TRUE(abierto);
        EXPECT_TRUE(v.Temporizador().Habilitado());
    }
    // Count label text, for example "3" for the three pending punches the dialog opens on.
    static QString Cuenta(TfrmBuscarMarcajes& d) { return Hijo<QLabel>(d, "lbNumRegistros").text(); }
    // Shown means not hidden; the tests expect it only for state item 3 with rows in the grid.
    static bool Reintento(TfrmBuscarMarcajes& d) { return !Hijo<QWidget>(d, "bReintentarEnvio").isHidden(); }
    // Every person shown in the grid, all rows read.
    static std::vector<std::string> Personas(TfrmBuscarMarcajes& d) {
        // Reads every batch first; otherwise rowCount gives only the rows fetched so far. The sort
        // makes the comparison ignore grid order and is byte-wise, so "012" < "1" < "120" < "2" <
        // "3" < "O'Brien".
        d.Modelo().LeerTodo();
        std::vector<std::string> r;
        for (int f = 0; f < d.Modelo().rowCount(); ++f)
            r.push_back(d.Modelo().index(f, TModeloMarcajes::ColPersona).data().toString().toStdString());
        std::sort(r.begin(), r.end());
        return r;
    }
};

// Three pending punches on T-ENT (persons 1, 2, 3) and three sent ones: O'Brien with 'OK', 012
// with an error text, 120 with no message. The pending punch on T-ALM must never show, since the
// dialog opens on T-ENT.
TEST_F(DialogoBusqueda, OpensOnThePendingPunchesAndFiltersByStateDaysAndTexts) {
    const int32_t t = v.bd.CrearTerminal("T-ENT", "S");
    const int32_t otro = v.bd.CrearTerminal("T-ALM", "S");
    Marcaje(t, "1", "01/10/2026 00:00:00");
    Marcaje(t, "2", "01/12/2026 23:59:59");
    Marcaje(t, "3", "01/13/2026 00:00:00");
    Marcaje(t, "O'Brien", "01/05/2026 09:00:00", "'01/05/2026 09:01:00'", "'OK'");
    Marcaje(t, "012", "01/05/2026 10:00:00", "'01/05/2026 10:01:00'", "'PERSONA NO EXISTE'");
    Marcaje(t, "120", "01/05/2026 11:00:00", "'01/05/2026 11:01:00'");
    Marcaje(otro, "1", "01/10/2026 00:00:00");
    Ventana(t);
    struct TCaso {
        int estado; // item of the state list
        const char *persona, *desde, *hasta, *descripcion;
        std::vector<std::string> personas;
    };
    // Traced: item 0 shows all six, 1 the pending three, 2 only O'Brien, 3 only 012; 120 shows
    // only under 0. Days 10–12 give 1 (00:00:00) and 2 (23:59:59) but not 3 (13th, 00:00:00);
    // Desde after Hasta gives none. Person "12" matches neither 012 nor 120. "%" gives the two
    // punches with a message, not 120; "NO EXI" picks 012; state 3 with "OK" gives none.
    const std::vector<TCaso> casos = {
        {0, "", "", "", "", {"012", "1", "120", "2", "3", "O'Brien"}},
        {1, "", "", "", "", {"1", "2", "3"}},
        {2, "", "", "", "", {"O'Brien"}},
        {3, "", "", "", "", {"012"}},
        // The whole "Hasta" day, from midnight of "Desde".
        {0, "", "2026-01-10", "2026-01-12", "", {"1", "2"}},
        {0, "", "2026-01-12", "2026-01-12", "", {"2"}},
        {0, "", "2026-01-13", "2026-01-12", "", {}},
        {0, "", "", "2026-01-05", "", {"012", "120", "O'Brien"}},
        {0, "O'Brien", "", "", "", {"O'Brien"}},
        {0, "12", "", "", "", {}},
        {0, "", "", "", "%", {"012", "O'Brien"}},
        {0, "", "", "", "NO EXI", {"012"}},
        {3, "", "", "", "OK", {}},
    };
    Buscar([&](TfrmBuscarMarcajes& d) {
        // As it opens: "Pendiente", its count, no resend.
        EXPECT_EQ(Hijo<QLineEdit>(d, "edCodTerminal").text(), QStringLiteral("T-ENT"));
        EXPECT_EQ(Hijo<QComboBox>(d, "cbEstado").currentText(), QStringLiteral("Pendiente"));
        EXPECT_EQ(Cuenta(d), QStringLiteral("3"));
        EXPECT_FALSE(Reintento(d));
        for (const TCaso& c : casos) {
            SCOPED_TRACE(std::to_string(c.estado) + " " + c.persona + " " + c.desde + "-" + c.hasta + " " +
                         c.descripcion);
            Hijo<QComboBox>(d, "cbEstado").setCurrentIndex(c.estado);
            Hijo<QLineEdit>(d, "edCodUsuario").setText(QString::fromUtf8(c.persona));
            Hijo<QLineEdit>(d, "edDescripcion").setText(QString::fromUtf8(c.descripcion));
            // `*fecha` tests the first character: an empty text clears the date through
            // VaciarFecha instead of setting one.
            for (auto [control, fecha] :
                 {std::pair{"deFechaDesde", c.desde}, std::pair{"deFechaHasta", c.hasta}}) {
                auto& e = Hijo<QDateEdit>(d, control);
                if (*fecha)
                    e.setDate(QDate::fromString(QString::fromLatin1(fecha), Qt::ISODate));
                else
                    TfrmBuscarMarcajes::VaciarFecha(e);
            }
            // Each search is followed by CompletarCuenta so the count label matches the rows
            // compared next.
            Hijo<QAbstractButton>(d, "bBuscar").click();
            d.CompletarCuenta();
            EXPECT_EQ(Personas(d), c.personas);
            EXPECT_EQ(Cuenta(d), QString::number(c.personas.size()));
            // Only state 3 with rows shows the resend; the last case, state 3 with no rows,
            // expects it hidden.
            EXPECT_EQ(Reintento(d), c.estado == 3 && !c.personas.empty());
        }
    });
    // `errores` collects the error boxes; none may have been shown during the whole search.
    EXPECT_TRUE(v.ui.errores.empty());
}

TEST_F(DialogoBusqueda, TheGridReadsRowsAsItScrolls) {
    const int32_t t = v.bd.CrearTerminal("T-ENT", "S");
    // One statement makes 1000 punches: the recursive CTE yields i = 1..1000, each with person i,
    // a time i seconds after 08:00 and an id from GEN_MARCAJES.
    Sql("insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) "
        "with recursive n (i) as (select 1 from rdb$database union all select i + 1 from n where i < 1000) "
        "select gen_id(GEN_MARCAJES, 1), " +
        std::to_string(t) + ", i, dateadd(i second to timestamp '2026-01-01 08:00:00') from n");
    Ventana(t);
    Buscar([&](TfrmBuscarMarcajes& d) {
        EXPECT_EQ(Cuenta(d), QStringLiteral("1000"));
        auto& rejilla = Hijo<QTableView>(d, "dbgMarcajes");
        // The first screen needs one read, not the whole result.
        const int primeras = d.Modelo().rowCount();
        EXPECT_GT(primeras, 0);
        EXPECT_LE(primeras, TModeloMarcajes::kFilasPorLectura);
        // Scrolling to the end asks for more, a read at a time, until the end.
        for (int i = 0; i < 100 && d.Modelo().canFetchMore({}); ++i) {
            rejilla.scrollToBottom();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(d.Modelo().rowCount(), 1000);
        EXPECT_FALSE(d.Modelo().canFetchMore({}));
    });
}

TEST_F(DialogoBusqueda, AResentRefusedPunchIsAcceptedByTheService) {
    auto& servicio = IniciarServicio();
    // A terminal with device id 1 and no records, reached over IP; the test needs it configured,
    // not downloaded.
    anviz::TEmuladorEnHilo emulador{test::Emulador(1, 0)};
    const int32_t t = TerminalIP("T-ENT", 1, emulador->Puerto());
    // The refused punch has a send time and an error text; the accepted punch (person 7) must not
    // be resent.
    const int32_t rechazado =
        Marcaje(t, "012", "01/05/2026 10:00:00", "'01/05/2026 10:01:00'", "'PERSONA NO EXISTE'");
    Marcaje(t, "7", "01/05/2026 11:00:00", "'01/05/2026 11:01:00'", "'OK'");
    Ventana(t);
    Buscar([&](TfrmBuscarMarcajes& d) {
        Hijo<QComboBox>(d, "cbEstado").setCurrentIndex(3);
        Hijo<QAbstractButton>(d, "bBuscar").click();
        d.CompletarCuenta();
        ASSERT_TRUE(Reintento(d));
        // No changes nothing.
        v.ui.respuestas = {false};
        Hijo<QAbstractButton>(d, "bReintentarEnvio").click();
        EXPECT_EQ(Contar("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is null"), 0);
        v.ui.respuestas = {true};
        Hijo<QAbstractButton>(d, "bReintentarEnvio").click();
        // The resend runs on the run object's worker: the dialog waits disabled.
        EXPECT_FALSE(d.isEnabled());
        ASSERT_TRUE(v.EsperarFinEjecucion());
        EXPECT_TRUE(d.isEnabled());
        // Two questions: the one answered No and the one answered Yes.
        EXPECT_EQ(v.ui.preguntas.size(), 2u);
        EXPECT_EQ(v.ui.preguntas.back(), textos::kPreguntaReintento);
        // The outcome in a box, and the filter back on the grid: nothing refused any more.
        ASSERT_FALSE(v.ui.mensajes.empty());
        EXPECT_EQ(v.ui.mensajes.back(), "Reenvío terminado: VelTiempo ha aceptado todos los marcajes.");
        EXPECT_EQ(Cuenta(d), QStringLiteral("0"));
        EXPECT_FALSE(Reintento(d));
        EXPECT_EQ(Personas(d), std::vector<std::string>{});
    });
    // The refused punch now carries 'OK' and a send time later than its first one.
    EXPECT_EQ(Contar("select count(*) from MARCAJES where ID = " + std::to_string(rechazado) +
                     " and MENSAJE_ERROR_ENVIO = 'OK' and FECHA_HORA_ENVIADO > '01/05/2026 10:01:00'"),
              1);
    // The service received only the refused punch, so person 7 was left alone.
    ASSERT_EQ(servicio.Marcajes().size(), 1u);
    EXPECT_EQ(servicio.Marcajes()[0].personId, "012");
    EXPECT_TRUE(v.ui.errores.empty());
}

} // namespace
