// The punch search: the filter, its count, and the resend of refused punches.
#include "BusquedaMarcajes.h"
#include "SincronizacionPrueba.h"
#include "Textos.h"

#include <gtest/gtest.h>

using namespace vts;

// Six punches: five on terminal t cover pending, sent OK, sent with a null message and refused;
// one sits on another terminal.
class Busqueda : public ::testing::Test {
  protected:
    void SetUp() override {
        t = e.bd.CrearTerminal("T1", "S");
        otro = e.bd.CrearTerminal("T2", "S");
        // Person codes "12", "012" and "120" differ only by zeros, so an exact match shows apart
        // from a prefix or numeric one. Punch 6 copies punch 5's person, time and type on the
        // other terminal, so seeing it means the terminal condition was lost.
        Punch(1, t, "12", "03/04/2021 00:00:00", "0", "null", "null");
        Punch(2, t, "012", "03/05/2021 23:59:59", "1", "'03/06/2021 10:00:00'", "'OK'");
        Punch(3, t, "O'Brien", "03/06/2021 00:00:00", "0", "'03/06/2021 10:00:00'",
              "'Persona 100% desconocida'");
        Punch(4, t, "120", "03/05/2021 12:00:00", "1", "'03/06/2021 10:00:00'", "null");
        Punch(5, t, "12", "03/05/2021 08:00:00", "2", "'03/06/2021 10:00:00'", "'Fuera de turno'");
        Punch(6, otro, "12", "03/05/2021 08:00:00", "2", "null", "null");
    }
    // Only persona goes through Entrecomillar, so "O'Brien" gets its apostrophe doubled; the other
    // text arguments are already SQL literals, quoted or null.
    void Punch(int id, int32_t ter, const char* persona, const char* fecha, const char* tipo,
               const char* enviado, const char* mensaje) {
        EjecutarSQL(e.dm(), "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, TIPO_INCIDENCIA, "
                            "FECHA_HORA_ENVIADO, MENSAJE_ERROR_ENVIO) values (" +
                                std::to_string(id) + ", " + std::to_string(ter) + ", " +
                                Entrecomillar(persona) + ", '" + fecha + "', '" + tipo + "', " + enviado +
                                ", " + mensaje + ")");
    }
    // Reads every row of the cursor and sorts the ids so cases compare regardless of order. It
    // also checks that the row count equals `encontrados`, which `cuenta` receives when given.
    std::vector<int64_t> Ids(const TFiltroMarcajes& f, int32_t* cuenta = nullptr) {
        const TResultadoBusqueda r = EjecutarBusqueda(e.dm(), f);
        const int32_t n = r.encontrados;
        if (cuenta) *cuenta = n;
        std::vector<int64_t> ids;
        for (; !r.filas->Eof(); r.filas->Siguiente())
            ids.push_back(r.filas->Campo("ID").Entero());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(static_cast<int32_t>(ids.size()), n);
        return ids;
    }
    // Base filter of every case: terminal t in any state; each case adjusts its own copy.
    TFiltroMarcajes F() {
        TFiltroMarcajes f;
        f.idTerminal = t;
        f.estado = EEstadoEnvio::Todos;
        return f;
    }
    test::TEntornoSincronizacion e;
    int32_t t = 0, otro = 0;
};

TEST_F(Busqueda, FilterCases) {
    struct TCaso {
        const char* nombre;
        std::function<void(TFiltroMarcajes&)> ajustar;
        std::vector<int64_t> ids;
    };
    const TFechaHora d4 = TFechaHora::De(2021, 3, 4), d5 = TFechaHora::De(2021, 3, 5),
                     d6 = TFechaHora::De(2021, 3, 6);
    // A lone "%" as description matches every non-null message (2, 3, 5) and none of the null ones
    // (1, 4).
    const TCaso casos[] = {
        {"todos", [](TFiltroMarcajes&) {}, {1, 2, 3, 4, 5}},
        {"pendiente", [](TFiltroMarcajes& f) { f.estado = EEstadoEnvio::Pendiente; }, {1}},
        {"ok", [](TFiltroMarcajes& f) { f.estado = EEstadoEnvio::EnviadoOK; }, {2}},
        // A sent punch with a null message is neither OK nor error.
        {"error", [](TFiltroMarcajes& f) { f.estado = EEstadoEnvio::Error; }, {3, 5}},
        {"usuario exacto", [](TFiltroMarcajes& f) { f.codUsuario = "12"; }, {1, 5}},
        {"apostrofo", [](TFiltroMarcajes& f) { f.codUsuario = "O'Brien"; }, {3}},
        {"hasta incluye el dia", [&](TFiltroMarcajes& f) { f.hasta = d5; }, {1, 2, 4, 5}},
        {"desde desde medianoche", [&](TFiltroMarcajes& f) { f.desde = d6; }, {3}},
        {"rango de un dia",
         [&](TFiltroMarcajes& f) {
             f.desde = d5;
             // Time of day is dropped from the bounds: hasta at 18:00 on 5 March still takes punch
             // 2 at 23:59:59 and stops before 6 March's midnight, so punch 3 is out.
             f.hasta = TFechaHora(d5.Dias() + 0.75);
         },
         {2, 4, 5}},
        {"desde despues de hasta",
         [&](TFiltroMarcajes& f) {
             // Crossed bounds give an empty result; they are not swapped.
             f.desde = d6;
             f.hasta = d4;
         },
         {}},
        {"tipo", [](TFiltroMarcajes& f) { f.tipoIncidencia = "1"; }, {2, 4}},
        {"descripcion", [](TFiltroMarcajes& f) { f.descripcion = "turno"; }, {5}},
        {"porcentaje solo", [](TFiltroMarcajes& f) { f.descripcion = "%"; }, {2, 3, 5}},
        {"porcentaje comodin", [](TFiltroMarcajes& f) { f.descripcion = "100%"; }, {3}},
    };
    for (const auto& c : casos) {
        TFiltroMarcajes f = F();
        c.ajustar(f);
        // On failure, the case name and the SQL filter it built are printed.
        EXPECT_EQ(Ids(f), c.ids) << c.nombre << ": " << ConstruirFiltro(f);
    }
}

// The grid lists a terminal's punches by person, then by time.
TEST_F(Busqueda, RowsComeByPersonThenTime) {
    const TResultadoBusqueda r = EjecutarBusqueda(e.dm(), F());
    std::vector<int64_t> ids;
    for (; !r.filas->Eof(); r.filas->Siguiente())
        ids.push_back(r.filas->Campo("ID").Entero());
    // Persons sort as text, so "012" (2) comes first. Then "12" gives 1 on 4 March and 5 on 5
    // March, followed by "120" (4) and "O'Brien" (3).
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 1, 5, 4, 3}));
}

TEST_F(Busqueda, FilterTextQuotesEveryTypedValue) {
    TFiltroMarcajes f = F();
    f.codUsuario = "1' or '1'='1";
    f.tipoIncidencia = "x'";
    f.descripcion = "a'b";
    f.estado = EEstadoEnvio::Error;
    f.desde = TFechaHora::De(2021, 3, 5, 13, 0);
    f.hasta = TFechaHora::De(2021, 12, 31);
    const std::string terminal = "ID_TERMINAL = " + std::to_string(t);
    // Error becomes two ranges around 'OK', each repeating the terminal condition, plus a
    // sent-time check. Every typed value has its apostrophes doubled, so the "or" attempt stays
    // inside a literal. The 13:00 start is cut to midnight, and 31 December turns into strictly
    // before 1 January.
    EXPECT_EQ(ConstruirFiltro(f),
              " where (" + terminal + " and MENSAJE_ERROR_ENVIO < 'OK' or " + terminal +
                  " and MENSAJE_ERROR_ENVIO > 'OK')"
                  " and PERSON_ID = '1'' or ''1''=''1' and FECHA_HORA >= '03/05/2021 00:00:00'"
                  " and FECHA_HORA < '01/01/2022 00:00:00' and TIPO_INCIDENCIA = 'x'''"
                  " and FECHA_HORA_ENVIADO is not null and MENSAJE_ERROR_ENVIO like '%a''b%'");
    EXPECT_TRUE(Ids(f).empty());
}

TEST_F(Busqueda, ResendMakesTheRefusedPunchesPendingAndSynchronises) {
    TFiltroMarcajes f = F();
    f.estado = EEstadoEnvio::Error;
    int32_t n = 0;
    EXPECT_EQ(Ids(f, &n), (std::vector<int64_t>{3, 5}));
    // The resend is offered only for the Error state with a nonzero count.
    EXPECT_TRUE(MostrarReintentoEnvio(f, n));
    EXPECT_FALSE(MostrarReintentoEnvio(f, 0));
    EXPECT_FALSE(MostrarReintentoEnvio(F(), n));

    // No: nothing changes and nothing is sent.
    int sincronizaciones = 0;
    int pendientesAlSincronizar = 0;
    // Counts the calls and records how many punches were pending when called. It then writes the
    // service's answer: punch 5 accepted, punch 3 given a send time but keeping its message.
    auto sincronizar = [&] {
        ++sincronizaciones;
        pendientesAlSincronizar = e.Pendientes(t);
        // The service now accepts punch 5 and still refuses punch 3.
        EjecutarSQL(e.dm(), "update MARCAJES set FECHA_HORA_ENVIADO = '05/06/2024 10:20:30', "
                            "MENSAJE_ERROR_ENVIO = 'OK' where ID = 5");
        EjecutarSQL(e.dm(), "update MARCAJES set FECHA_HORA_ENVIADO = '05/06/2024 10:20:30' where ID = 3");
    };
    // With no yes answer, the call returns nothing, and only punch 1 stays pending.
    EXPECT_FALSE(ReintentarEnvio(e.dm(), e.ui, f, sincronizar));
    EXPECT_EQ(sincronizaciones, 0);
    EXPECT_EQ(e.Pendientes(t), 1);

    e.ui.respuestas.push_back(true);
    auto final = ReintentarEnvio(e.dm(), e.ui, f, sincronizar);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->encontrados, 1); // punch 3 still refused, with a new send time
    // Punch 1 plus the refused 3 and 5: the resend cleared their send times before synchronising.
    EXPECT_EQ(pendientesAlSincronizar, 3);
    EXPECT_EQ(e.ui.preguntas.back(), textos::kPreguntaReintento);
    EXPECT_EQ(ConsultarValor(e.dm(), "select FECHA_HORA_ENVIADO from MARCAJES where ID = 3"),
              "2024-05-06 10:20:30");
    EXPECT_EQ(ConsultarValor(e.dm(), "select MENSAJE_ERROR_ENVIO from MARCAJES where ID = 3"),
              "Persona 100% desconocida");
    // The other terminal's pending punch is left as it was.
    EXPECT_EQ(e.Pendientes(otro), 1);
}
