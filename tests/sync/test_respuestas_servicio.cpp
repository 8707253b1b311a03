// A run's upload against service answers that are partial, repetitive or not answers at all: what
// each leaves in the punches and on the terminal row, whether the run counts as failed (what makes
// `sync` and `resend` exit 1), and what the log says about it.
#include "Diagnostico.h"
#include "EstadoTerminales.h"
#include "OperacionesPorDefecto.h"
#include "Simulador.h"
#include "SincronizacionPrueba.h"
#include "Sincronizador.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vts;

namespace {

struct TCaso {
    const char* nombre;
    void (*configurar)(sim::TConfigSimulador&);
    int enviados;          // punches with a send time after the run
    int recibidosPorPunch; // how often the service recorded each answered punch
    std::string errorFila; // MENSAJE_ERROR_ULTIMO_ENVIO
    std::string log;       // a piece of the log's lines
    // How the exchange reaches the service, when not as usual (a failure of the transport).
    std::function<void(ws::TOpcionesTransporte&)> transporte = {};
};

TEST(RespuestasServicio, EachAnswerLeavesThePunchesTheRowAndTheLogAsItShould) {
    const test::TPuertoSinEscucha sinEscucha;
    const std::string rechazada = "localhost:443:127.0.0.1:" + std::to_string(sinEscucha.Numero());
    const TCaso casos[] = {
        {"whole answers", [](sim::TConfigSimulador&) {}, 250, 1, "", ""},
        // 50 of each 100, 25 of the last 50.
        {"half answered", [](sim::TConfigSimulador& c) { c.mitadLote = true; }, 125, 1,
         "VelTiempo left 125 punches unanswered; they stay pending", "VelTiempo left 125 punches unanswered"},
        {"every verdict eight times", [](sim::TConfigSimulador& c) { c.repetirVeredictos = 8; }, 250, 1, "",
         "names punches more than once (700 repeated verdicts)"},
        {"an HTML page", [](sim::TConfigSimulador& c) { c.fallo = sim::EFallo::PaginaHtml; }, 0, 0,
         "Error connecting VelTiempo", "answer not usable: an HTML page instead of an XML answer"},
        {"a document type declaration", [](sim::TConfigSimulador& c) { c.fallo = sim::EFallo::ConDTD; }, 0, 1,
         "Error connecting VelTiempo", "answer not usable: XML parse error: a document type declaration"},
        // A failed exchange leaves its cause on the row, and so in the run's line.
        {"status 500", [](sim::TConfigSimulador& c) { c.fallo = sim::EFallo::Estado500; }, 0, 0,
         "Error connecting VelTiempo (error HTTP 500)", "HTTP status 500"},
        {"connection refused", [](sim::TConfigSimulador&) {}, 0, 0,
         "Error connecting VelTiempo (conexión rechazada)", "Exchange: Error 7",
         [&](ws::TOpcionesTransporte& t) { t.conectarA = rechazada; }},
        {"certificate not trusted", [](sim::TConfigSimulador&) {}, 0, 0,
         "Error connecting VelTiempo (certificado del servicio no fiable)", "Exchange: Error 60",
         [](ws::TOpcionesTransporte& t) { t.ficheroCAExtra.clear(); }},
        {"unknown host", [](sim::TConfigSimulador&) {}, 0, 0,
         "Error connecting VelTiempo (nombre del servidor desconocido)", "Exchange: Error 6",
         [](ws::TOpcionesTransporte& t) { t.conectarA = "localhost:443:no-such-host.invalid:443"; }},
        {"no answer in time", [](sim::TConfigSimulador& c) { c.retardoMs = 30000; }, 0, 1,
         "Error connecting VelTiempo (tiempo de espera agotado)", "Exchange: Error 28",
         [](ws::TOpcionesTransporte& t) { t.segundosTotales = 1; }},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        test::TEntornoSincronizacion e;
        const int32_t t = e.bd.CrearTerminal("T1", "S");
        e.Marcajes(t, 250);
        e.valores.RutaBaseDatos = e.bd.RutaBD().string();

        sim::TConfigSimulador config;
        config.salidaCertificado = (e.bd.Carpeta() / "sim.pem").string();
        c.configurar(config);
        sim::TSimuladorVelTiempo servicio(config);
        const int puerto = servicio.Iniciar();
        e.ctx.transporte.ficheroCAExtra = config.salidaCertificado;
        e.ctx.transporte.conectarA = "localhost:443:127.0.0.1:" + std::to_string(puerto);
        if (c.transporte) c.transporte(e.ctx.transporte);
        e.valores.URLBaseWS = "https://localhost/veltiempo/ws/";
        e.valores.CompanyId = "EMP1";
        e.valores.CompanyCtrl = "ctrl";

        TAvisoNuevaVersion aviso;
        TOperacionesSincronizacion op = OperacionesPorDefecto(aviso);
        op.descargar = [](TContextoSincronizacion&) {}; // the punches are in the store already
        op.comprobarVersion = nullptr;
        TSincronizador s(e.Recursos(), op);
        std::string log;
        const auto anterior =
            diag::FijarSumidero([&](diag::ENivel, const std::string& l) { log += l + "\n"; });
        e.Fila(t);
        const bool hecha = s.Sincronizar(false);
        diag::FijarSumidero(anterior);
        ASSERT_TRUE(hecha);

        EXPECT_EQ(250 - e.Pendientes(t), c.enviados);
        std::map<std::string, int> veces;
        for (const auto& m : servicio.Marcajes())
            ++veces[m.id];
        for (const auto& [id, n] : veces)
            EXPECT_EQ(n, c.recibidosPorPunch) << id;
        EXPECT_EQ(e.Fila(t).Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), c.errorFila);
        EXPECT_EQ(e.Fila(t).Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), c.enviados);
        ASSERT_EQ(s.UltimaEjecucion().size(), 1u);
        // What `sync` and `resend` exit 1 for.
        EXPECT_EQ(s.UltimaEjecucion()[0].Fallido(), !c.errorFila.empty());
        if (!c.log.empty()) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        // The run's line says what the row says.
        if (!c.errorFila.empty()) {
            EXPECT_NE(log.find(c.errorFila), std::string::npos) << log;
        }
    }
}

} // namespace
