// The "Error" state of the punch search, written as index ranges around 'OK', selects exactly the
// punches that "sent and message <> 'OK'" selects: on messages sorting below and above 'OK', ones
// that only look like it, empty and null messages, pending punches that kept an old message, and
// another terminal's history.
#include "BusquedaMarcajes.h"
#include "SincronizacionPrueba.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vts;

namespace {

class BusquedaError : public ::testing::Test {
  protected:
    void SetUp() override {
        t = e.bd.CrearTerminal("T1", "S");
        otro = e.bd.CrearTerminal("T2", "S");
        struct TFilaBusqueda {
            int32_t terminal;
            const char* persona;
            const char* enviado;
            const char* mensaje;
        };
        const char* envio = "'03/06/2021 10:00:00'";
        const TFilaBusqueda filas[] = {
            {t, "1", envio, "'OK'"},                     // 1 sent OK
            {t, "1", envio, "'Persona desconocida'"},    // 2 refused, above 'OK'
            {t, "2", envio, "'Error de formato'"},       // 3 refused, below 'OK'
            {t, "2", envio, "'ok'"},                     // 4 refused, lower case sorts above
            {t, "3", envio, "'OKAY'"},                   // 5 refused, 'OK' is its prefix
            {t, "3", envio, "''"},                       // 6 refused with an empty message
            {t, "4", envio, "null"},                     // 7 sent with no message: neither OK nor error
            {t, "4", "null", "null"},                    // 8 pending
            {t, "5", "null", "'Persona desconocida'"},   // 9 pending again after a resend
            {t, "5", envio, "'OK'"},                     // 10 sent OK
            {otro, "1", envio, "'Persona desconocida'"}, // 11 another terminal's refusal
            {otro, "1", envio, "'Error de formato'"},    // 12
        };
        int id = 0;
        for (const auto& f : filas) {
            ++id;
            EjecutarSQL(e.dm(),
                        "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, "
                        "MENSAJE_ERROR_ENVIO) values (" +
                            std::to_string(id) + ", " + std::to_string(f.terminal) + ", '" + f.persona +
                            "', '03/05/2021 08:00:" + std::to_string(10 + id) + "', " + f.enviado + ", " +
                            f.mensaje + ")");
        }
    }
    std::vector<int64_t> Ids(const std::string& sql) {
        TConsulta q(e.dm());
        q.SQL(sql);
        std::vector<int64_t> ids;
        for (q.Abrir(); !q.Eof(); q.Siguiente())
            ids.push_back(q.Campo("ID").Entero());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The state written as the plain condition, with the rest of the filter as the search builds it.
    std::vector<int64_t> FormaDirecta(TFiltroMarcajes f) {
        f.estado = EEstadoEnvio::Todos;
        return Ids("select ID from MARCAJES" + ConstruirFiltro(f) +
                   " and (FECHA_HORA_ENVIADO is not null and MENSAJE_ERROR_ENVIO <> 'OK')");
    }
    std::vector<int64_t> Busqueda(TFiltroMarcajes f) {
        f.estado = EEstadoEnvio::Error;
        const TResultadoBusqueda r = EjecutarBusqueda(e.dm(), f);
        std::vector<int64_t> ids;
        for (; !r.filas->Eof(); r.filas->Siguiente())
            ids.push_back(r.filas->Campo("ID").Entero());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(static_cast<int32_t>(ids.size()), r.encontrados);
        return ids;
    }
    test::TEntornoSincronizacion e;
    int32_t t = 0, otro = 0;
};

} // namespace

TEST_F(BusquedaError, TheRangesSelectWhatTheDirectConditionSelects) {
    TFiltroMarcajes deT;
    deT.idTerminal = t;
    EXPECT_EQ(Busqueda(deT), (std::vector<int64_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(FormaDirecta(deT), Busqueda(deT));

    TFiltroMarcajes deOtro;
    deOtro.idTerminal = otro;
    EXPECT_EQ(Busqueda(deOtro), (std::vector<int64_t>{11, 12}));
    EXPECT_EQ(FormaDirecta(deOtro), Busqueda(deOtro));

    // With the other filters: the ranges keep them.
    TFiltroMarcajes usuario = deT;
    usuario.codUsuario = "2";
    EXPECT_EQ(Busqueda(usuario), (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(FormaDirecta(usuario), Busqueda(usuario));
    TFiltroMarcajes descripcion = deT;
    descripcion.descripcion = "Persona";
    EXPECT_EQ(Busqueda(descripcion), (std::vector<int64_t>{2}));
    EXPECT_EQ(FormaDirecta(descripcion), Busqueda(descripcion));
}

TEST_F(BusquedaError, AResendMakesPendingExactlyTheRefusedPunchesOfTheTerminal) {
    TFiltroMarcajes f;
    f.idTerminal = t;
    f.estado = EEstadoEnvio::Error;
    test::TInteraccionGuionada ui;
    ui.respuestas = {true};
    const auto despues = ReintentarEnvio(e.dm(), ui, f, [] {});
    ASSERT_TRUE(despues);
    EXPECT_EQ(despues->encontrados, 0);
    EXPECT_EQ(Ids("select ID from MARCAJES where FECHA_HORA_ENVIADO is null"),
              (std::vector<int64_t>{2, 3, 4, 5, 6, 8, 9}));
}
