// The send phase: batches of 100, the first failure stops it, the outcome on the terminal row.
#include "EnvioMarcajes.h"
#include "ErrorBD.h"
#include "FalloConfirmacion.h"
#include "FaseEnvio.h"
#include "SincronizacionPrueba.h"
#include "VersionesAnteriores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <regex>
#include <thread>

using namespace vts;

namespace {

// Stands in for the upload: marks the punches of an accepted batch as sent, as the service answer
// would, and fails the batches whose number (from 1) is listed.
struct TServicioFalso {
    TdmPrincipal& dm;
    std::vector<int> fallar;
    std::vector<int> tamanos;
    std::vector<std::string> lotes;
    TResultadoLote operator()(const std::string& lote, const std::vector<int64_t>& ids) {
        lotes.push_back(lote);
        // The ids handed over are the batch text's own, in order.
        std::vector<int64_t> delTexto;
        static const std::regex id("<id><!\\[CDATA\\[(\\d+)\\]\\]></id>");
        for (auto it = std::sregex_iterator(lote.begin(), lote.end(), id); it != std::sregex_iterator(); ++it)
            delTexto.push_back(std::stoll((*it)[1]));
        EXPECT_EQ(ids, delTexto);
        tamanos.push_back(static_cast<int>(ids.size()));
        if (std::find(fallar.begin(), fallar.end(), static_cast<int>(tamanos.size())) != fallar.end())
            return Fallo("Error connecting VelTiempo");
        // As the real answer is stored: one commit that keeps the phase's reading open.
        TTransaccion respuesta(dm, EConfirmacion::ConservandoConsultas);
        for (const auto& i : ids)
            EjecutarSQL(
                dm,
                "update MARCAJES set FECHA_HORA_ENVIADO = '05/06/2024 10:20:30', MENSAJE_ERROR_ENVIO = 'OK' "
                "where ID = " +
                    std::to_string(i));
        respuesta.Confirmar();
        return {};
    }
};

} // namespace

namespace {

struct TCasoLotes {
    const char* nombre;
    int pendientes;
    std::vector<int> fallar;
    std::vector<int> tamanos;
    int enviados;
    std::string error;
    int quedan;
};

void PrintTo(const TCasoLotes& c, std::ostream* os) {
    *os << c.nombre;
}

class FaseEnvioLotes : public ::testing::TestWithParam<TCasoLotes> {};

} // namespace

TEST_P(FaseEnvioLotes, BatchesOfAHundredAndTheFirstFailureStopsThePhase) {
    const TCasoLotes& c = GetParam();
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    const int32_t otro = e.bd.CrearTerminal("T2", "S");
    e.Marcajes(t, c.pendientes);
    e.Marcajes(otro, 3, 100000); // another terminal's punches are never sent with these
    TServicioFalso servicio{e.dm(), c.fallar, {}, {}};
    EjecutarFaseEnvio(e.ctx, t, std::ref(servicio));
    EXPECT_EQ(servicio.tamanos, c.tamanos);
    auto& fila = e.Fila(t);
    EXPECT_EQ(fila.Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), c.enviados);
    EXPECT_EQ(fila.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), c.error);
    EXPECT_EQ(FechaHoraISO(fila.Campo("FECHA_HORA_ULTIMO_ENVIO").FechaHora()), "2024-05-06 10:20:30");
    EXPECT_EQ(e.Pendientes(t), c.quedan);
    EXPECT_EQ(e.Pendientes(otro), 3);
    EXPECT_EQ(e.barras.Posicion(EBarra::Envio), e.barras.Maximo(EBarra::Envio));
    EXPECT_EQ(e.barras.Maximo(EBarra::Envio), c.pendientes);
}

INSTANTIATE_TEST_SUITE_P(
    FaseEnvio, FaseEnvioLotes,
    ::testing::Values(TCasoLotes{"NothingPending", 0, {}, {}, 0, "", 0},
                      TCasoLotes{"OneShortBatch", 99, {}, {99}, 99, "", 0},
                      TCasoLotes{"OneFullBatch", 100, {}, {100}, 100, "", 0},
                      TCasoLotes{"ThreeBatches", 250, {}, {100, 100, 50}, 250, "", 0},
                      TCasoLotes{
                          "SecondBatchFails", 250, {2}, {100, 100}, 100, "Error connecting VelTiempo", 150},
                      TCasoLotes{"FirstBatchFails", 250, {1}, {100}, 0, "Error connecting VelTiempo", 250},
                      TCasoLotes{"OnlyBatchFails", 30, {1}, {30}, 0, "Error connecting VelTiempo", 30}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(FaseEnvio, PunchElementsCarryTheStoredValues) {
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    EjecutarSQL(e.dm(),
                "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, TIPO_INCIDENCIA) values "
                "(7, " +
                    std::to_string(t) + ", '4294967295', '12/30/1899 00:00:00', '-1')");
    EjecutarSQL(e.dm(),
                "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, TIPO_INCIDENCIA) values "
                "(8, " +
                    std::to_string(t) + ", '12', '03/05/2021 19:30:00', null)");
    TServicioFalso servicio{e.dm(), {}, {}, {}};
    EjecutarFaseEnvio(e.ctx, t, std::ref(servicio));
    ASSERT_EQ(servicio.lotes.size(), 1u);
    const std::string& lote = servicio.lotes[0];
    EXPECT_NE(
        lote.find("<punch><id><![CDATA[7]]></id><personId><![CDATA[4294967295]]></"
                  "personId><punchType><![CDATA[-1]]>"
                  "</punchType><date><![CDATA[1899-12-30]]></date><time><![CDATA[00:00:00]]></time></punch>"),
        std::string::npos)
        << lote;
    EXPECT_NE(lote.find("<punchType><![CDATA[]]></punchType><date><![CDATA[2021-03-05]]></"
                        "date><time><![CDATA[19:30:00]]>"),
              std::string::npos)
        << lote;
}

TEST(FaseEnvio, TheOutcomeGoesToItsOwnRowWhileTheOperatorMovesAway) {
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    const int32_t otro = e.bd.CrearTerminal("T2", "S");
    e.Marcajes(t, 5);
    e.dm().tbTerminales.Refrescar();
    e.dm().tbTerminales.Localizar(otro); // the grid stands elsewhere
    TServicioFalso servicio{e.dm(), {}, {}, {}};
    EjecutarFaseEnvio(e.ctx, t, std::ref(servicio));
    EXPECT_EQ(e.dm().tbTerminales.Campo("ID").Entero(), otro);
    EXPECT_TRUE(e.dm().tbTerminales.Campo("FECHA_HORA_ULTIMO_ENVIO").EsNulo());
    EXPECT_EQ(e.Fila(t).Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 5);
}

TEST(FaseEnvio, AFailureWhileReadingStillRecordsTheOutcomeAndEscapes) {
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    e.Marcajes(t, 150);
    int llamadas = 0;
    auto enviar = [&](const std::string&, const std::vector<int64_t>&) -> TResultadoLote {
        if (++llamadas == 1) {
            // The database goes away under the phase.
            TTransaccion respuesta(e.dm(), EConfirmacion::ConservandoConsultas);
            EjecutarSQL(e.dm(),
                        "update MARCAJES set FECHA_HORA_ENVIADO = '05/06/2024 10:20:30' where ID <= 100");
            respuesta.Confirmar();
            throw TErrorBD("connection lost");
        }
        return TResultadoLote();
    };
    EXPECT_THROW(EjecutarFaseEnvio(e.ctx, t, enviar), TErrorBD);
    auto& fila = e.Fila(t);
    EXPECT_EQ(fila.Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 0);
    EXPECT_FALSE(fila.Campo("FECHA_HORA_ULTIMO_ENVIO").EsNulo());
}

TEST(FaseEnvio, AStopRequestEndsThePhaseBetweenBatchesAndSaysSo) {
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    e.Marcajes(t, 250);
    TServicioFalso servicio{e.dm(), {}, {}, {}};
    e.ctx.parada = [&] { return servicio.lotes.size() == 1; };
    EjecutarFaseEnvio(e.ctx, t, std::ref(servicio));
    EXPECT_EQ(servicio.tamanos, (std::vector<int>{100}));
    EXPECT_EQ(e.Pendientes(t), 150);
    auto& tb = e.Fila(t);
    EXPECT_EQ(tb.Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 100);
    EXPECT_EQ(tb.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), kErrorEnvioInterrumpido);
}

TEST(FaseEnvio, TheRowCountsOnlyThePunchesTheAnswersCovered) {
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    e.Marcajes(t, 150);
    // The service answers for 40 punches of the first batch and for the whole second one.
    int lotes = 0;
    EjecutarFaseEnvio(e.ctx, t, [&](const std::string&, const std::vector<int64_t>&) {
        return TResultadoLote({}, ++lotes == 1 ? std::optional<int>(40) : std::nullopt);
    });
    EXPECT_EQ(lotes, 2);
    EXPECT_EQ(e.Fila(t).Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 90);
    // The 60 left out stay pending, and the row says so.
    EXPECT_EQ(e.Fila(t).Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(),
              "VelTiempo left 60 punches unanswered; they stay pending");
}

// Keys come grouped in the order read: at most a thousand to a range, and a key far from the
// range's keys starts one of its own.
TEST(FaseEnvio, KeysReadAreGroupedInNarrowRanges) {
    using TTramos = std::vector<std::pair<int64_t, int64_t>>;
    struct TCaso {
        const char* nombre;
        std::vector<int64_t> claves;
        TTramos tramos;
    };
    std::vector<int64_t> seguidas(2001);
    std::iota(seguidas.begin(), seguidas.end(), 1);
    const TCaso casos[] = {
        {"none", {}, {}},
        {"in order, a thousand to a range", seguidas, {{1, 1000}, {1001, 2000}, {2001, 2001}}},
        {"out of order", {7, 3, 9, 5}, {{3, 9}}},
        {"far key before and after",
         {1, 10000, 10001, 10002, 100000},
         {{1, 1}, {10000, 10002}, {100000, 100000}}},
        {"widest range kept",
         {10, 10 + TTramosClaves::kAncho - 1, 10 + TTramosClaves::kAncho - 1 + 1},
         {{10, 10 + TTramosClaves::kAncho - 1}, {10 + TTramosClaves::kAncho, 10 + TTramosClaves::kAncho}}},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TTramosClaves tramos;
        for (int64_t id : c.claves)
            tramos.Anotar(id);
        EXPECT_EQ(tramos.Tramos(), c.tramos);
    }
}

namespace {

std::vector<int64_t> IdsDelTexto(const std::string& lote) {
    std::vector<int64_t> ids;
    static const std::regex id("<id><!\\[CDATA\\[(\\d+)\\]\\]></id>");
    for (auto it = std::sregex_iterator(lote.begin(), lote.end(), id); it != std::sregex_iterator(); ++it)
        ids.push_back(std::stoll((*it)[1]));
    return ids;
}

// The service for the overlapped phase: its exchanges run on the phase's threads and touch no
// store; each answer accepts every punch, and its verdicts are stored by the upload's own function
// on the phase's thread, so a refused commit is the store's own. Every wait is bounded.
class TServicioSolapado {
  public:
    explicit TServicioSolapado(test::TEntornoSincronizacion& e) : e_(e) {}

    std::vector<int> fallarIntercambio; // batches (from 1) whose exchange fails
    int rechazarConfirmacion = 0;       // the batch whose commit the store refuses
    // Each batch k's exchange waits until k + esperarEnVuelo - 1 exchanges (of `lotes`) have started,
    // so that as many as allowed are in flight at once.
    int esperarEnVuelo = 1;
    int lotes = 0;
    bool guardarTrasSiguiente = false; // the first store waits until the second exchange started

    TIntercambiarLote Intercambio() {
        return [this](const std::string& lote, const std::vector<int64_t>& ids,
                      const std::function<bool()>&) {
            std::unique_lock<std::mutex> l(m_);
            EXPECT_EQ(ids, IdsDelTexto(lote));
            ++iniciados_;
            // The batch's own number (threads may start in another order): the punches are 1, 2,
            // ... and read in that order.
            const int enOrden = static_cast<int>((ids.front() - 1) / kMarcajesPorLote) + 1;
            maxActivos = std::max(maxActivos, ++activos_);
            cambio_.notify_all();
            const int hasta = std::min(enOrden + esperarEnVuelo - 1, lotes);
            if (!Esperar(l, [&] { return iniciados_ >= hasta; }))
                ADD_FAILURE() << "batch " << hasta << " never went while batch " << enOrden
                              << " was in flight";
            --activos_;
            for (int64_t id : ids)
                ++recibidos[id];
            const bool falla = std::count(fallarIntercambio.begin(), fallarIntercambio.end(), enOrden) > 0;
            if (falla)
                return TRespuestaLote{false, [] { return TResultadoLote(Fallo(kErrorConexionVelTiempo)); }};
            TRespuestaMarcajes respuesta;
            for (int64_t id : ids)
                respuesta.veredictos.push_back({id, "OK"});
            return TRespuestaLote{true, [this, enOrden, respuesta] { return Guardar(enOrden, respuesta); }};
        };
    }

    std::map<int64_t, int> recibidos; // punch id -> exchanges that carried it
    int maxActivos = 0;

  private:
    TResultadoLote Guardar(int numero, const TRespuestaMarcajes& respuesta) {
        EXPECT_EQ(std::this_thread::get_id(), hiloFase_);
        if (numero == 1 && guardarTrasSiguiente) {
            std::unique_lock<std::mutex> l(m_);
            if (!Esperar(l, [&] { return iniciados_ >= 2; }))
                ADD_FAILURE() << "the next batch did not go while the first answer was stored";
        }
        if (numero == rechazarConfirmacion)
            test::FallarConfirmaciones(e_.dm(), test::EFalloConfirmacion::Enviados);
        const TResultadoEnvio r =
            GuardarRespuestaMarcajes(e_.dm(), e_.reloj, respuesta, EConfirmacion::ConservandoConsultas);
        if (numero == rechazarConfirmacion)
            test::FallarConfirmaciones(e_.dm(), test::EFalloConfirmacion::Ninguno);
        return TResultadoLote(r.resultado, r.cubiertos);
    }
    template <typename Condicion> bool Esperar(std::unique_lock<std::mutex>& l, Condicion c) {
        return cambio_.wait_for(l, std::chrono::seconds(20), c);
    }

    test::TEntornoSincronizacion& e_;
    const std::thread::id hiloFase_ = std::this_thread::get_id();
    std::mutex m_;
    std::condition_variable cambio_;
    int iniciados_ = 0;
    int activos_ = 0;
};

} // namespace

// 350 punches are 4 batches: each punch reaches the service once and is marked once, with never
// more than the allowed batches in flight, and the next batch goes while an answer is stored.
TEST(FaseEnvioSolapada, EveryPunchGoesOnceWithAtMostTheAllowedBatchesInFlight) {
    for (int enVuelo : {1, 2, 4}) {
        SCOPED_TRACE("in flight " + std::to_string(enVuelo));
        test::TEntornoSincronizacion e;
        const int32_t t = e.bd.CrearTerminal("T1", "S");
        e.Marcajes(t, 350);
        TServicioSolapado servicio(e);
        servicio.esperarEnVuelo = enVuelo;
        servicio.lotes = 4;
        servicio.guardarTrasSiguiente = true;
        EjecutarFaseEnvio(e.ctx, t, servicio.Intercambio(), enVuelo);
        EXPECT_EQ(servicio.maxActivos, enVuelo);
        EXPECT_EQ(servicio.recibidos.size(), 350u);
        for (const auto& [id, veces] : servicio.recibidos)
            EXPECT_EQ(veces, 1) << id;
        EXPECT_EQ(e.Pendientes(t), 0);
        EXPECT_EQ(e.Fila(t).Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 350);
        EXPECT_EQ(e.Fila(t).Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), "");
        EXPECT_EQ(e.barras.Posicion(EBarra::Envio), 350);
    }
}

// A failed exchange or a refused commit stops the phase; the batches still in flight are left as
// after a lost answer: their punches stay pending, and the next run sends them again with their ids
// and marks each once.
TEST(FaseEnvioSolapada, AFailureLeavesTheBatchesInFlightPendingForTheNextRun) {
    struct TCaso {
        const char* nombre;
        int enVuelo;
        std::vector<int> fallarIntercambio;
        int rechazarConfirmacion;
        std::string error;
    };
    const TCaso casos[] = {
        {"second exchange fails, one in flight", 1, {2}, 0, kErrorConexionVelTiempo},
        {"second exchange fails, three in flight", 3, {2}, 0, kErrorConexionVelTiempo},
        {"second commit refused, one in flight", 1, {}, 2, kErrorGuardadoVelTiempo},
        {"second commit refused, three in flight", 3, {}, 2, kErrorGuardadoVelTiempo},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        test::TEntornoSincronizacion e;
        test::InstalarFalloAlConfirmar(e.dm());
        const int32_t t = e.bd.CrearTerminal("T1", "S");
        e.Marcajes(t, 450);
        TServicioSolapado servicio(e);
        servicio.fallarIntercambio = c.fallarIntercambio;
        servicio.rechazarConfirmacion = c.rechazarConfirmacion;
        EjecutarFaseEnvio(e.ctx, t, servicio.Intercambio(), c.enVuelo);
        EXPECT_EQ(e.Fila(t).Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), c.error);
        EXPECT_EQ(e.Fila(t).Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 100);
        EXPECT_EQ(e.Pendientes(t), 350); // only the first batch is marked
        EXPECT_GE(servicio.recibidos.size(), 200u);

        TServicioSolapado siguiente(e);
        EjecutarFaseEnvio(e.ctx, t, siguiente.Intercambio(), c.enVuelo);
        EXPECT_EQ(e.Pendientes(t), 0);
        EXPECT_EQ(siguiente.recibidos.size(), 350u);
        for (const auto& [id, veces] : siguiente.recibidos)
            EXPECT_EQ(veces, 1) << id;
    }
}

// A stop request is seen on the phase's thread only, and ends it before the next batch; the answer
// already awaited is still stored.
TEST(FaseEnvioSolapada, AStopRequestIsAskedOnThePhasesThreadAndEndsBeforeTheNextBatch) {
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    e.Marcajes(t, 450);
    TServicioSolapado servicio(e);
    const std::thread::id hilo = std::this_thread::get_id();
    e.ctx.parada = [&] {
        EXPECT_EQ(std::this_thread::get_id(), hilo);
        return e.Pendientes(t) < 450;
    };
    EjecutarFaseEnvio(e.ctx, t, servicio.Intercambio(), 2);
    EXPECT_EQ(e.Fila(t).Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), kErrorEnvioInterrumpido);
    EXPECT_EQ(e.Pendientes(t), 450 - e.Fila(t).Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero());
    EXPECT_LE(servicio.recibidos.size(), 300u);
}

// An answer that breaks off after some verdicts: those are stored, the batch still fails, and the
// row counts the punches the store now holds as sent, beside the failure.
TEST(FaseEnvio, AnAnswerCutShortCountsTheVerdictsItStored) {
    test::TEntornoSincronizacion e;
    const int32_t t = e.bd.CrearTerminal("T1", "S");
    e.Marcajes(t, 150);
    EjecutarFaseEnvio(e.ctx, t, [&](const std::string&, const std::vector<int64_t>& ids) {
        TRespuestaMarcajes respuesta{Fallo("Error connecting VelTiempo"), {}};
        for (std::size_t i = 0; i < 30; ++i)
            respuesta.veredictos.push_back({ids[i], "OK"});
        const TResultadoEnvio r =
            GuardarRespuestaMarcajes(e.dm(), e.reloj, respuesta, EConfirmacion::ConservandoConsultas);
        return TResultadoLote(r.resultado, r.cubiertos);
    });
    EXPECT_EQ(e.Pendientes(t), 120);
    EXPECT_EQ(e.Fila(t).Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 30);
    EXPECT_EQ(e.Fila(t).Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), "Error connecting VelTiempo");
}
