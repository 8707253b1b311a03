// The send phase (B3) and its references: the transport alone posting the same request bodies, and
// the same posts plus the engine's own work for each answer through its client API.
#include "AlmacenBench.h"
#include "Arranque.h"
#include "ContextoSincronizacion.h"
#include "EnvioMarcajes.h"
#include "Escenarios.h"
#include "FaseEnvio.h"
#include "Interaccion.h"
#include "Mensajes.h"
#include "MotorDirecto.h"
#include "OperacionesPorDefecto.h"
#include "Reloj.h"

#include <soci/soci.h>

#include <fstream>
#include <memory>
#include <mutex>

namespace vts::bench {
namespace {

constexpr const char* kEmpresa = "EMP1";
constexpr const char* kControl = "ctrl1";
constexpr const char* kUrlBase = "https://localhost/veltiempo/ws/";

ws::TOpcionesTransporte OpcionesSimulador(const TOpciones& op) {
    ws::TOpcionesTransporte o;
    o.ficheroCAExtra = op.Texto("ca");
    o.conectarA = "localhost:443:127.0.0.1:" + op.Texto("puerto");
    // Generous: on a loaded machine a handshake or an answer can take seconds; a benchmark must
    // measure that, not fail on it.
    o.segundosConexion = 120;
    o.segundosSinProgreso = 300;
    o.segundosTotales = 600;
    return o;
}

std::string Pendientes(int32_t idTerminal) {
    return "select * from MARCAJES where ID_TERMINAL = " + std::to_string(idTerminal) +
           " and FECHA_HORA_ENVIADO is null";
}

// A batch's request, built before the clock starts, and the ids it carries.
struct TLotePrevio {
    std::string peticion;
    std::vector<int32_t> ids;
};

std::vector<TLotePrevio> LotesPrevios(const TOpciones& op) {
    std::vector<TLotePrevio> lotes;
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    TConsulta q(dm);
    q.SQL(Pendientes(IdTerminalBench(dm)));
    std::string lote;
    std::vector<int32_t> ids;
    auto cerrarLote = [&] {
        lotes.push_back({ws::PeticionSavePunches(kEmpresa, kControl, kCodigoTerminalBench, lote), ids});
        lote.clear();
        ids.clear();
    };
    for (q.Abrir(); !q.Eof(); q.Siguiente()) {
        const TFechaHora fh = q.Campo("FECHA_HORA").FechaHora();
        ids.push_back(static_cast<int32_t>(q.Campo("ID").Entero()));
        lote += ws::ElementoMarcaje(ids.back(), q.Campo("PERSON_ID").Texto(),
                                    q.Campo("TIPO_INCIDENCIA").Texto(), FechaISO(fh), HoraISO(fh));
        if (static_cast<int>(ids.size()) == kMarcajesPorLote) cerrarLote();
    }
    if (!ids.empty()) cerrarLote();
    Exigir(static_cast<int64_t>(lotes.size()) == (op.Entero("n") + kMarcajesPorLote - 1) / kMarcajesPorLote,
           "unexpected number of batches");
    return lotes;
}

// The moment the send bar last moved: the phase sets it to its end once the last batch is answered,
// so what follows is recording the outcome on the terminal row and cleaning the versions the
// updates replaced.
class TFinBarraEnvio : public TVistaSincronizacion {
  public:
    void BarraCambiada(EBarra barra, int, int) override {
        if (barra == EBarra::Envio) fin = TCronometro();
    }
    TCronometro fin;
};

} // namespace

void Envio(const TOpciones& op) {
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    const int32_t id = IdTerminalBench(dm);
    const int32_t pendientes = dm.ContarRegistros("select count(*) from (" + Pendientes(id) + ")");
    Exigir(pendientes == op.Entero("n"), "the store does not hold the expected pending punches");
    TInteraccionSilenciosa ui;
    TRelojSistema reloj;
    TValoresProceso valores;
    valores.URLBaseWS = kUrlBase;
    valores.CompanyId = kEmpresa;
    valores.CompanyCtrl = kControl;
    TFinBarraEnvio finBarra;
    TBarrasProgreso barras(&finBarra);
    TContextoSincronizacion ctx{dm, ui, reloj, valores, barras, OpcionesSimulador(op), {}};
    ctx.transporte.lotesEnVuelo = static_cast<int>(op.Entero("en-vuelo", 1));

    // Time the phase's thread spends storing the answers (their updates and commits); the rest is
    // reading the pending punches, building the batches and waiting for answers not yet there.
    double enLotes = 0;
    // With --linea-tiempo FILE, each batch's moments (seconds from the phase's start): its exchange
    // begins (the request is built and posted), its answer is read, its verdicts' storing begins and
    // ends with the commit.
    struct TMomentos {
        double intercambio = 0, respuesta = 0, guardado = 0, confirmado = 0;
    };
    std::mutex cerrojoMomentos;
    std::vector<TMomentos> momentos;
    const std::string lineaTiempo = op.Texto("linea-tiempo", "");
    const TCronometro crono;
    const TIntercambiarLote servicio = IntercambioServicio(ctx, kCodigoTerminalBench);
    const TIntercambiarLote cronometrado = [&](const std::string& lote, const std::vector<int64_t>& ids,
                                               const std::function<bool()>& detener) {
        const double inicio = crono.Segundos();
        TRespuestaLote r = servicio(lote, ids, detener);
        const double respuesta = crono.Segundos();
        std::size_t n;
        {
            std::lock_guard bloqueo(cerrojoMomentos);
            n = momentos.size();
            momentos.push_back({inicio, respuesta, 0, 0});
        }
        r.guardar = [&, n, guardar = std::move(r.guardar)] {
            const double desde = crono.Segundos();
            TResultadoLote resultado = guardar();
            const double hasta = crono.Segundos();
            enLotes += hasta - desde;
            std::lock_guard bloqueo(cerrojoMomentos);
            momentos[n].guardado = desde;
            momentos[n].confirmado = hasta;
            return resultado;
        };
        return r;
    };
    EjecutarFaseEnvio(ctx, id, cronometrado, ctx.transporte.lotesEnVuelo);
    const double segundos = crono.Segundos();
    const double limpieza = finBarra.fin.Segundos();
    const int64_t pico = PicoMemoria();
    if (!lineaTiempo.empty()) {
        std::ofstream f(lineaTiempo);
        f << "exchange\tanswer\tstore\tcommitted\n";
        for (const TMomentos& m : momentos)
            f << m.intercambio << '\t' << m.respuesta << '\t' << m.guardado << '\t' << m.confirmado << '\n';
        f << "# phase " << segundos << " clean-up " << limpieza << '\n';
    }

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
    Anotar(op, ".limpieza", limpieza);
}

void Transporte(const TOpciones& op) {
    const std::vector<TLotePrevio> lotes = LotesPrevios(op);
    const ws::TOpcionesTransporte opciones = OpcionesSimulador(op);
    const std::string url = kUrlBase + std::string(ws::FicheroSavePunches);

    const TCronometro crono;
    std::size_t respondidas = 0;
    for (const auto& l : lotes)
        respondidas += ws::EnviarPeticionHTTP(url, l.peticion, opciones).Cuerpo().empty() ? 0 : 1;
    const double segundos = crono.Segundos();
    Exigir(respondidas == lotes.size(), "the simulator did not answer every request");
    Anotar(op, "", segundos);
}

void TransporteMotor(const TOpciones& op) {
    const std::vector<TLotePrevio> lotes = LotesPrevios(op);
    const ws::TOpcionesTransporte opciones = OpcionesSimulador(op);
    const std::string url = kUrlBase + std::string(ws::FicheroSavePunches);
    const std::string ok = "OK";
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    const std::string pendientes = "select count(*) from (" + Pendientes(IdTerminalBench(dm)) + ")";
    double enMotor = 0;
    auto motor = std::make_unique<TMotorDirecto>(op.Texto("bd"));
    const TCronometro crono;
    for (const auto& l : lotes) {
        Exigir(!ws::EnviarPeticionHTTP(url, l.peticion, opciones).Cuerpo().empty(),
               "the simulator did not answer a request");
        const TCronometro c;
        for (int32_t id : l.ids)
            motor->Marcar(id, TFechaHora::Ahora().SinFraccion().ATm(), ok);
        motor->Confirmar();
        enMotor += c.Segundos();
    }
    motor.reset(); // its transaction ends here
    // Every update left the row's previous version behind. The send phase reads its punches once
    // more before it ends, so that the engine cleans them then and not during the next count the
    // window waits for; the reference does the same in one read, once its transaction is over.
    const TCronometro limpieza;
    dm.Sesion().commit();
    static_cast<void>(dm.ContarRegistros("select count(*) from MARCAJES"));
    Anotar(op, "", crono.Segundos());
    Anotar(op, ".motor", enMotor);
    Anotar(op, ".limpieza", limpieza.Segundos());
    Exigir(dm.ContarRegistros(pendientes) == 0, "punches left pending");
}

} // namespace vts::bench
