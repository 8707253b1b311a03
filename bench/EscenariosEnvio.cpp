// The send phase (B3) and its reference: the transport alone posting the same request bodies.
#include "AlmacenBench.h"
#include "Arranque.h"
#include "ContextoSincronizacion.h"
#include "EnvioMarcajes.h"
#include "Escenarios.h"
#include "FaseEnvio.h"
#include "Interaccion.h"
#include "Mensajes.h"
#include "Reloj.h"

namespace vts::bench {
namespace {

constexpr const char* kEmpresa = "EMP1";
constexpr const char* kControl = "ctrl1";
constexpr const char* kUrlBase = "https://localhost/veltiempo/ws/";

ws::OpcionesTransporte OpcionesSimulador(const TOpciones& op) {
    ws::OpcionesTransporte o;
    o.ficheroCAExtra = op.Texto("ca");
    o.conectarA = "localhost:443:127.0.0.1:" + op.Texto("puerto");
    return o;
}

std::string Pendientes(int32_t idTerminal) {
    return "select * from MARCAJES where ID_TERMINAL = " + std::to_string(idTerminal) +
           " and FECHA_HORA_ENVIADO is null";
}

} // namespace

void Envio(const TOpciones& op) {
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    const int32_t id = IdTerminalBench(dm);
    const int32_t pendientes = dm.ContarRegistros("select count(*) from (" + Pendientes(id) + ")");
    Exigir(pendientes == op.Entero("n"), "the store does not hold the expected pending punches");
    InteraccionSilenciosa ui;
    RelojSistema reloj;
    TValoresProceso valores;
    valores.URLBaseWS = kUrlBase;
    valores.CompanyId = kEmpresa;
    valores.CompanyCtrl = kControl;
    TBarrasProgreso barras;
    TContextoSincronizacion ctx{dm, ui, reloj, valores, barras, OpcionesSimulador(op), {}};
    const std::string codigo = kCodigoTerminalBench;

    // Time spent in the batch uploads (request, answer and its updates); the rest of the phase is
    // reading the pending punches and building the batches.
    double enLotes = 0;
    const TCronometro crono;
    EjecutarFaseEnvio(ctx, id, [&](const std::string& lote) {
        const TCronometro c;
        std::string r =
            EnviarMarcajes(ctx.dm, ctx.reloj, ctx.valores, ctx.transporte, codigo, lote, IdsDelLote(lote))
                .error;
        enLotes += c.Segundos();
        return r;
    });
    const double segundos = crono.Segundos();
    const int64_t pico = PicoMemoria();

    dm.tbTerminales.Refrescar();
    dm.tbTerminales.Localizar(id);
    Exigir(dm.tbTerminales.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto().empty(),
           "send failed: " + dm.tbTerminales.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto());
    Exigir(dm.tbTerminales.Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero() == pendientes,
           "not every punch was sent");
    Exigir(dm.ContarRegistros("select count(*) from (" + Pendientes(id) + ")") == 0, "punches left pending");
    Anotar(op, "", segundos);
    Anotar(op, ".pico", static_cast<double>(pico));
    Anotar(op, ".lotes", enLotes);
}

void Transporte(const TOpciones& op) {
    std::vector<std::string> peticiones;
    {
        TdmPrincipal dm;
        Abrir(dm, op.Texto("bd"));
        TConsulta q(dm);
        q.SQL(Pendientes(IdTerminalBench(dm)));
        std::string lote;
        int enLote = 0;
        auto cerrarLote = [&] {
            peticiones.push_back(ws::PeticionSavePunches(kEmpresa, kControl, kCodigoTerminalBench, lote));
            lote.clear();
            enLote = 0;
        };
        for (q.Abrir(); !q.Eof(); q.Siguiente()) {
            const TFechaHora fh = q.Campo("FECHA_HORA").FechaHora();
            lote += ws::ElementoMarcaje(q.Campo("ID").Entero(), q.Campo("PERSON_ID").Texto(),
                                        q.Campo("TIPO_INCIDENCIA").Texto(), FechaISO(fh), HoraISO(fh));
            if (++enLote == kMarcajesPorLote) cerrarLote();
        }
        if (enLote > 0) cerrarLote();
    }
    Exigir(static_cast<int64_t>(peticiones.size()) ==
               (op.Entero("n") + kMarcajesPorLote - 1) / kMarcajesPorLote,
           "unexpected number of batches");
    const ws::OpcionesTransporte opciones = OpcionesSimulador(op);
    const std::string url = kUrlBase + std::string(ws::FicheroSavePunches);

    const TCronometro crono;
    std::size_t respondidas = 0;
    for (const auto& p : peticiones)
        respondidas += ws::EnviarPeticionHTTP(url, p, opciones).CuerpoOVacio().empty() ? 0 : 1;
    const double segundos = crono.Segundos();
    Exigir(respondidas == peticiones.size(), "the simulator did not answer every request");
    Anotar(op, "", segundos);
}

} // namespace vts::bench
