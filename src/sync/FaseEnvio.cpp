#include "FaseEnvio.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "Interaccion.h"
#include "MarcajesEnvio.h"
#include "Mensajes.h"
#include "Reloj.h"
#include "RepositorioTerminales.h"
#include "VersionesAnteriores.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <memory>

namespace vts {
namespace {

std::string ElementoDe(const TMarcajePendiente& m) {
    return ws::ElementoMarcaje(m.id, m.personId, m.tipoIncidencia, FechaISO(m.fechaHora),
                               HoraISO(m.fechaHora));
}

// The batches sent and not yet answered, oldest first. With `hilos` each exchange runs on a thread
// of its own; without, at once on the calling thread (one-step uploads). Leaving the scope abandons
// the exchanges still under way (they are asked to stop) and waits for their threads.
class TLotesEnVuelo {
  public:
    TLotesEnVuelo(TContextoSincronizacion& ctx, const TIntercambiarLote& intercambiar, int maximo, bool hilos)
        : ctx_(ctx), intercambiar_(intercambiar), maximo_(static_cast<std::size_t>(maximo)), hilos_(hilos) {}
    TLotesEnVuelo(const TLotesEnVuelo&) = delete;
    TLotesEnVuelo& operator=(const TLotesEnVuelo&) = delete;
    ~TLotesEnVuelo() {
        abandonar_->store(true);
        for (TLote& l : lotes_)
            l.respuesta.wait();
    }

    bool Llenos() const { return lotes_.size() >= maximo_; }
    bool Vacios() const { return lotes_.empty(); }

    void Lanzar(std::string texto, std::vector<int64_t> ids) {
        const std::size_t n = ids.size();
        auto tarea = [&intercambiar = intercambiar_, texto = std::move(texto), ids = std::move(ids),
                      detener = std::function<bool()>([a = abandonar_] { return a->load(); })] {
            return intercambiar(texto, ids, detener);
        };
        std::future<TRespuestaLote> respuesta;
        if (hilos_) {
            try {
                respuesta = std::async(std::launch::async, std::move(tarea));
            } catch (const std::system_error&) {
                // No thread to be had: this batch's exchange runs here instead.
                respuesta = Ahora(tarea);
            }
        } else {
            respuesta = Ahora(tarea);
        }
        lotes_.push_back({n, std::move(respuesta)});
    }

    // The oldest batch's answer and its number of punches. A stop request noticed while waiting
    // abandons the exchanges under way.
    std::pair<TRespuestaLote, std::size_t> EsperarPrimero() {
        std::future<TRespuestaLote>& f = lotes_.front().respuesta;
        while (f.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout)
            if (!abandonar_->load() && ctx_.ParadaSolicitada()) abandonar_->store(true);
        const std::size_t n = lotes_.front().punches;
        std::future<TRespuestaLote> lista = std::move(f);
        lotes_.pop_front();
        return {lista.get(), n};
    }

  private:
    template <typename Tarea> static std::future<TRespuestaLote> Ahora(Tarea& tarea) {
        std::promise<TRespuestaLote> p;
        try {
            p.set_value(tarea());
        } catch (...) {
            p.set_exception(std::current_exception());
        }
        return p.get_future();
    }

    struct TLote {
        std::size_t punches;
        std::future<TRespuestaLote> respuesta;
    };
    TContextoSincronizacion& ctx_;
    const TIntercambiarLote& intercambiar_;
    const std::size_t maximo_;
    const bool hilos_;
    std::shared_ptr<std::atomic<bool>> abandonar_ = std::make_shared<std::atomic<bool>>(false);
    std::deque<TLote> lotes_;
};

// What the phase has done so far: the first failure's text, and the punches the stored answers
// covered and left out.
struct TCuentaEnvio {
    std::string error;
    int enviados = 0;
    int sinRespuesta = 0; // punches of answered batches that the answer left out
    bool fin = false;     // no further batch may go, and no further answer is stored
};

// Stores an answer; a failure ends the phase (and its text stands over a stop request's).
void Guardar(TCuentaEnvio& cuenta, TRespuestaLote& r, std::size_t punches) {
    const TResultadoLote res = r.guardar ? r.guardar() : TResultadoLote();
    // Punches the answer left out stay pending and are not counted as sent; those whose verdicts
    // were stored before a failure count, as the store holds them as sent.
    const int n = static_cast<int>(punches);
    const int cubiertos = res.cubiertos ? std::clamp(*res.cubiertos, 0, n) : n;
    cuenta.enviados += cubiertos;
    if (!res.resultado) {
        cuenta.error = res.resultado.Error();
        cuenta.fin = true;
        return;
    }
    cuenta.sinRespuesta += n - cubiertos;
}

// Reads the pending punches and sends them in batches; the next batch goes before the previous
// answer is stored. Returns with every answer that may be stored stored.
void EnviarPendientes(TContextoSincronizacion& ctx, TLecturaPendientes& lectura, TLotesEnVuelo& enVuelo,
                      TCuentaEnvio& cuenta, TTramosClaves& leidos) {
    std::string lote;
    std::vector<int64_t> ids;
    auto enviarLote = [&] {
        std::optional<std::pair<TRespuestaLote, std::size_t>> anterior;
        if (enVuelo.Llenos()) {
            anterior = enVuelo.EsperarPrimero();
            if (!anterior->first.seguir) cuenta.fin = true;
        }
        if (!cuenta.fin && ctx.ParadaSolicitada()) {
            cuenta.error = kErrorEnvioInterrumpido;
            cuenta.fin = true;
        }
        if (!cuenta.fin) enVuelo.Lanzar(std::move(lote), std::move(ids));
        lote.clear();
        ids.clear();
        if (anterior) Guardar(cuenta, anterior->first, anterior->second);
    };
    TMarcajePendiente m;
    while (!cuenta.fin && lectura.Siguiente(m)) {
        ctx.barras.Posicion(EBarra::Envio, ctx.barras.Posicion(EBarra::Envio) + 1);
        lote += ElementoDe(m);
        ids.push_back(m.id);
        leidos.Anotar(m.id);
        if (ids.size() == kMarcajesPorLote) enviarLote();
    }
    if (!cuenta.fin && !ids.empty()) enviarLote();
    while (!cuenta.fin && !enVuelo.Vacios()) {
        auto [r, punches] = enVuelo.EsperarPrimero();
        if (!r.seguir) cuenta.fin = true;
        Guardar(cuenta, r, punches);
    }
}

// Records the outcome on the terminal row and cleans the versions the updates replaced.
void Concluir(TContextoSincronizacion& ctx, int32_t idTerminal, TCuentaEnvio& cuenta,
              const TTramosClaves& leidos) {
    ctx.barras.Posicion(EBarra::Envio, ctx.barras.Maximo(EBarra::Envio));
    // A batch answered in part is no success: the punches left out stay pending for the next run,
    // and the row says how many.
    if (cuenta.error.empty() && cuenta.sinRespuesta > 0)
        cuenta.error = TextoMarcajesSinRespuesta(cuenta.sinRespuesta);
    const std::string terminal = "terminal " + std::to_string(idTerminal) + ": ";
    if (!cuenta.error.empty()) diag::Aviso("envío", terminal + cuenta.error);
    try {
        // Only the upload's own columns, by the row's ID: what the operator changed meanwhile stays.
        GuardarEstadoEnvio(ctx.dm, idTerminal, ctx.reloj.Ahora().SinFraccion(), cuenta.enviados,
                           cuenta.error);
        ctx.dm.tbTerminales.Refrescar();
    } catch (const TErrorConflictoTerminal& e) {
        diag::Aviso("envío", terminal + e.what());
    } catch (...) {
        // The punches' own state is already stored; only the row's summary is missing.
        diag::Error("envío",
                    terminal + "recording the outcome on the terminal row: " + diag::TextoExcepcionActual());
    }
    if (cuenta.enviados > 0) {
        try {
            LimpiarVersionesAnteriores(ctx, leidos);
        } catch (...) {
            // Only a cost moved: the next read of these punches cleans them instead.
            diag::Aviso("envío", terminal + "cleaning the punches' previous versions: " +
                                     diag::TextoExcepcionActual());
        }
    }
}

void Ejecutar(TContextoSincronizacion& ctx, int32_t idTerminal, const TIntercambiarLote& intercambiar,
              int enVuelo, bool hilos) {
    TCuentaEnvio cuenta;
    TTramosClaves leidos;
    std::exception_ptr escapado;
    {
        // The phase's own query: a window event run meanwhile may search or count with the data
        // module's objects without disturbing it.
        TLecturaPendientes lectura(ctx.dm, idTerminal);
        try {
            const int32_t pendientes = lectura.Contar();
            ctx.barras.Posicion(EBarra::Envio, 0);
            ctx.barras.Maximo(EBarra::Envio, pendientes);
            TLotesEnVuelo lotes(ctx, intercambiar, std::clamp(enVuelo, 1, kMaximoLotesEnVuelo), hilos);
            EnviarPendientes(ctx, lectura, lotes, cuenta, leidos);
        } catch (...) {
            escapado = std::current_exception();
            diag::Error("envío", "terminal " + std::to_string(idTerminal) +
                                     ": reading the pending punches: " + diag::TextoExcepcionActual());
        }
        // The result set is not kept open: an open cursor would hold every later commit in one
        // long transaction.
    }
    Concluir(ctx, idTerminal, cuenta, leidos);
    if (escapado) std::rethrow_exception(escapado);
}

} // namespace

std::string TextoMarcajesSinRespuesta(int sinRespuesta) {
    return "VelTiempo left " + std::to_string(sinRespuesta) + " punch" + (sinRespuesta == 1 ? "" : "es") +
           " unanswered; " + (sinRespuesta == 1 ? "it stays" : "they stay") + " pending";
}

void EjecutarFaseEnvio(TContextoSincronizacion& ctx, int32_t idTerminal, const TEnviarLote& enviar) {
    const TIntercambiarLote enUnPaso = [&enviar](const std::string& lote, const std::vector<int64_t>& ids,
                                                 const std::function<bool()>&) {
        const TResultadoLote r = enviar(lote, ids);
        return TRespuestaLote{r.resultado.Correcto(), [r] { return r; }};
    };
    Ejecutar(ctx, idTerminal, enUnPaso, 1, false);
}

void EjecutarFaseEnvio(TContextoSincronizacion& ctx, int32_t idTerminal,
                       const TIntercambiarLote& intercambiar, int enVuelo) {
    Ejecutar(ctx, idTerminal, intercambiar, enVuelo, true);
}

} // namespace vts
