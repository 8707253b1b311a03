// Clock records: their punch values and their storing as pending MARCAJES rows.
#include "BaseDatosPrueba.h"
#include "BibliotecaGuionada.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "General.h"
#include "RegistroReloj.h"

#include <gtest/gtest.h>

#include <array>

using namespace vts;
using vts::test::TBibliotecaGuionada;
using vts::test::TRegistroGuion;

namespace {

constexpr auto kAnadido = TGuardaRegistrosReloj::EResultado::Anadido;
constexpr auto kYaGuardado = TGuardaRegistrosReloj::EResultado::YaGuardado;

std::array<unsigned char, kBytesRegistroReloj> Bytes(const TRegistroGuion& r) {
    std::array<unsigned char, kBytesRegistroReloj> b{};
    TBibliotecaGuionada::Escribir(r, b.data());
    return b;
}

class GuardarRegistro : public ::testing::Test {
  protected:
    void SetUp() override {
        bd.ConectarYAbrir();
        t1 = bd.CrearTerminal("T1");
        t2 = bd.CrearTerminal("T2");
    }
    std::vector<TFila> Filas() {
        std::vector<TFila> filas;
        TConsulta q(bd.dm());
        q.SQL("select ID, ID_TERMINAL, PERSON_ID, TIPO_INCIDENCIA, FECHA_HORA, FECHA_HORA_ENVIADO, "
              "MENSAJE_ERROR_ENVIO from MARCAJES order by ID");
        for (q.Abrir(); !q.Eof(); q.Siguiente())
            filas.push_back(q.Fila());
        return filas;
    }
    test::TBaseDatosPrueba bd;
    int32_t t1 = 0, t2 = 0;
};

} // namespace

namespace {

struct TCasoRegistro {
    const char* nombre;
    TRegistroGuion registro;
    const char* persona;
    const char* tipo;
    const char* hora;
};

void PrintTo(const TCasoRegistro& c, std::ostream* os) {
    *os << c.nombre;
}

class RegistroRelojValores : public ::testing::TestWithParam<TCasoRegistro> {};

} // namespace

TEST_P(RegistroRelojValores, PunchValuesOfARecord) {
    const TCasoRegistro& c = GetParam();
    const auto bytes = Bytes(c.registro);
    const TValoresMarcaje v = DecodificarRegistroReloj(bytes.data());
    EXPECT_EQ(v.personId, c.persona);
    EXPECT_EQ(v.tipoIncidencia, c.tipo);
    EXPECT_EQ(FechaHoraISO(v.fechaHora), c.hora);
}

INSTANTIATE_TEST_SUITE_P(
    RegistroReloj, RegistroRelojValores,
    ::testing::Values(
        TCasoRegistro{"LargestFourBytePerson",
                      {4294967295u, 0, "2020-02-21 08:30:15"},
                      "4294967295",
                      "0",
                      "2020-02-21 08:30:15"},
        TCasoRegistro{"FiveBytePersonOnALeapDay",
                      {0xFF'FFFF'FFFFull, 15, "2024-02-29 23:59:59"},
                      "1099511627775",
                      "15",
                      "2024-02-29 23:59:59"},
        // The low 32 bits alone would be person 7.
        TCasoRegistro{"HighByteOfThePerson",
                      {0x1'0000'0007ull, -1, "2020/02/21 08:30:15"},
                      "4294967303",
                      "-1",
                      "2020-02-21 08:30:15"},
        TCasoRegistro{
            "EmptyTimeAndLowestType", {42, -2147483647 - 1, ""}, "42", "-2147483648", "1899-12-30 00:00:00"},
        // Twenty characters and no terminating zero: the text stops at the record's end.
        TCasoRegistro{
            "TimeFillingTheRecord", {1, 1, "2020-02-21 08:30:159"}, "1", "1", "2020-02-21 08:30:15"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(GuardarRegistro, OneRowPerTerminalPersonAndTime) {
    const auto a = Bytes({4294967295u, 1, "2020-02-21 08:30:15"});
    const auto mismoOtroTipo = Bytes({4294967295u, -1, "2020/02/21 08:30:15"});
    const auto otraHora = Bytes({4294967295u, 1, "2020-02-21 08:30:16"});
    TGuardaRegistrosReloj guarda1(bd.dm(), t1);
    EXPECT_EQ(guarda1.Guardar(a.data()), kAnadido);
    EXPECT_EQ(guarda1.Guardar(a.data()), kYaGuardado);
    EXPECT_EQ(guarda1.Guardar(mismoOtroTipo.data()), kYaGuardado); // the type is no part of the key
    EXPECT_EQ(guarda1.Guardar(otraHora.data()), kAnadido);
    // The same punch on another terminal row is another punch.
    TGuardaRegistrosReloj guarda2(bd.dm(), t2);
    EXPECT_EQ(guarda2.Guardar(a.data()), kAnadido);
    // A later download of the first terminal finds it stored.
    TGuardaRegistrosReloj otraDescarga(bd.dm(), t1);
    EXPECT_EQ(otraDescarga.Guardar(a.data()), kYaGuardado);

    const auto filas = Filas();
    ASSERT_EQ(filas.size(), 3u);
    EXPECT_EQ(filas[0][1].Entero(), t1);
    EXPECT_EQ(filas[0][2].Texto(), "4294967295");
    EXPECT_EQ(filas[0][3].Texto(), "1");
    EXPECT_EQ(FechaHoraISO(filas[0][4].FechaHora()), "2020-02-21 08:30:15");
    EXPECT_TRUE(filas[0][5].EsNulo()); // pending
    EXPECT_TRUE(filas[0][6].EsNulo());
    EXPECT_EQ(filas[2][1].Entero(), t2);
    // Identifiers come from the generator.
    EXPECT_EQ(bd.dm().SiguienteId("GEN_MARCAJES", 0), filas[2][0].Entero());
}

TEST_F(GuardarRegistro, UnreadableTimeIsStoredWithItsZeroParts) {
    TGuardaRegistrosReloj guarda(bd.dm(), t1);
    const auto sinFecha = Bytes({5, 0, "2020-02-30 10:00:00"});
    EXPECT_EQ(guarda.Guardar(sinFecha.data()), kAnadido);
    EXPECT_EQ(guarda.Guardar(sinFecha.data()), kYaGuardado);
    EXPECT_EQ(FechaHoraISO(Filas().at(0)[4].FechaHora()), "1899-12-30 10:00:00");
}

TEST_F(GuardarRegistro, AFailedInsertIsReportedAndTheNextGoesOnAFailedCountEscapes) {
    EjecutarSQL(bd.dm(), "create exception E_RECHAZO 'rejected'");
    EjecutarSQL(bd.dm(), "create trigger T_RECHAZO for MARCAJES before insert as begin "
                         "if (new.PERSON_ID = '666') then exception E_RECHAZO; end");
    TGuardaRegistrosReloj guarda(bd.dm(), t1);
    const auto rechazado = Bytes({666, 0, "2020-02-21 08:30:15"});
    const auto bueno = Bytes({7, 0, "2020-02-21 08:30:15"});
    EXPECT_EQ(guarda.Guardar(rechazado.data()), TGuardaRegistrosReloj::EResultado::Fallido);
    EXPECT_NE(guarda.UltimoFallo().find("rejected"), std::string::npos) << guarda.UltimoFallo();
    EXPECT_EQ(guarda.Guardar(bueno.data()), kAnadido);
    ASSERT_EQ(Filas().size(), 1u);
    EXPECT_EQ(Filas()[0][2].Texto(), "7");

    // A person text wider than the column makes the duplicate count itself fail.
    TValoresMarcaje ancho{std::string(101, '9'), "0", TFechaHora::De(2020, 2, 21)};
    EXPECT_THROW((void)guarda.Guardar(ancho), TErrorBD);
    // Also within a block, which is then stored a punch at a time.
    EXPECT_THROW(
        (void)guarda.Guardar(std::vector{TValoresMarcaje{"9", "0", TFechaHora::De(2020, 2, 21)}, ancho}),
        TErrorBD);
    EXPECT_EQ(guarda.Guardar(Bytes({8, 0, "2020-02-21 08:30:15"}).data()), kAnadido);
}

TEST_F(GuardarRegistro, ACopyStoredByAnotherWriterSinceTheCountIsRefusedByTheEngineAndCountsAsStored) {
    // This connection's transaction reads before the other writer commits the same punch, so its
    // duplicate count cannot see that row: only the store's unique key stands in the way.
    const auto punch = Bytes({31, 0, "2021-06-01 09:00:00"});
    TTransaccion descarga(bd.dm());
    TGuardaRegistrosReloj guarda(bd.dm(), t1);
    EXPECT_EQ(guarda.Guardar(Bytes({30, 0, "2021-06-01 08:59:00"}).data()), kAnadido);
    {
        TdmPrincipal otro;
        otro.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
        TGuardaRegistrosReloj otraGuarda(otro, t1);
        EXPECT_EQ(otraGuarda.Guardar(punch.data()), kAnadido);
    }
    EXPECT_EQ(guarda.Guardar(punch.data()), kYaGuardado) << guarda.UltimoFallo();
    EXPECT_TRUE(guarda.UltimoFallo().empty());
    descarga.Confirmar();
    EXPECT_EQ(ConsultarValor(bd.dm(), "select count(*) from MARCAJES where PERSON_ID = '31'"), "1");
    EXPECT_EQ(Filas().size(), 2u);

    // Whatever path writes it, the engine keeps one copy.
    try {
        EjecutarSQL(bd.dm(), "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values (999, " +
                                 std::to_string(t1) + ", '31', '2021-06-01 09:00:00')");
        ADD_FAILURE() << "a second copy was stored";
    } catch (const TErrorBD& e) {
        EXPECT_NE(std::string(e.what()).find(kRestriccionMarcajeUnico), std::string::npos) << e.what();
    }
}

TEST_F(GuardarRegistro, EachPunchOfOneDownloadIsStoredWithItsOwnValuesAcrossCommitsAndRollbacks) {
    // The statement is bound once and run again for every punch: a value never carries over into the
    // next punch (a longer person before a shorter one, a type, a time), whatever transaction runs it.
    TGuardaRegistrosReloj guarda(bd.dm(), t1);
    const std::vector<TValoresMarcaje> marcajes = {
        {"18446744073709551615", "-2147483648", TFechaHora::De(2020, 2, 21, 8, 30, 15)},
        {"7", "1", TFechaHora::De(2020, 2, 21, 8, 30, 16)},
        {"42", "", TFechaHora::De(1999, 12, 31, 23, 59, 59)},
        {"7", "5", TFechaHora::De(2020, 2, 21, 8, 30, 15)},
    };
    std::vector<std::string> esperadas;
    const auto Fila = [](const TValoresMarcaje& m) {
        return m.personId + "|" + m.tipoIncidencia + "|" + FechaHoraISO(m.fechaHora);
    };
    {
        TTransaccion descarga(bd.dm());
        ASSERT_EQ(guarda.Guardar(marcajes[0]), kAnadido);
        descarga.ConfirmarParcial();
        ASSERT_EQ(guarda.Guardar(marcajes[1]), kAnadido);
        descarga.Confirmar();
    }
    esperadas = {Fila(marcajes[0]), Fila(marcajes[1])};
    {
        TTransaccion deshecha(bd.dm());
        ASSERT_EQ(guarda.Guardar(marcajes[2]), kAnadido);
    } // rolled back: the punch is not kept, and is new again below
    // Outside a transaction: each punch commits on its own.
    EXPECT_EQ(guarda.Guardar(marcajes[2]), kAnadido);
    EXPECT_EQ(guarda.Guardar(marcajes[3]), kAnadido);
    EXPECT_EQ(guarda.Guardar(marcajes[0]), kYaGuardado);
    esperadas.push_back(Fila(marcajes[2]));
    esperadas.push_back(Fila(marcajes[3]));

    std::vector<std::string> filas;
    for (const TFila& f : Filas())
        filas.push_back(f[2].Texto() + "|" + f[3].Texto() + "|" + FechaHoraISO(f[4].FechaHora()));
    EXPECT_EQ(filas, esperadas);
}
