/*
 * TEjecuciones runs one synchronisation, resend or full download at a time on a thread of its own
 * through Trabajo, an object moved to that thread that opens its own store attachment on first
 * use. Iniciar sets `enCurso_`, announces it and queues the run. The worker posts progress, each
 * terminal's outcome and the final result back as queued calls on the owner, and AlTerminar clears
 * the flag and emits Terminada. `parada_` and `cancelada_` are the flags both threads read. Cerrar
 * has to finish before the worker object is deleted, which the destructor ensures.
 */
#include "Ejecuciones.h"

#include "CamposEstado.h"
#include "ComprobacionVersion.h"
#include "Diagnostico.h"
#include "Interaccion.h"
#include "OperacionesPorDefecto.h"
#include "Sincronizador.h"
#include "Textos.h"

#include <array>
#include <memory>

namespace vts::ui {

// The worker's side: everything here is touched on the worker thread only, apart from the atomics,
// which the window's thread reads when the coalesced progress notice reaches it.
class TEjecuciones::Trabajo : public QObject, public TVistaPrincipal, public TObservadorDescargaCompleta {
  public:
    // No attachment is opened here; Abrir does it on the worker thread at the first request.
    Trabajo(TEjecuciones& dueno, TConfigEjecuciones config) : dueno_(dueno), config_(std::move(config)) {}

    void Ejecutar(const TPeticionEjecucion& p, const TValoresProceso& valores,
                  const ws::TOpcionesTransporte& transporte) {
        TResultadoEjecucion r;
        r.tipo = p.tipo;
        using ETipoPeticion = TPeticionEjecucion::ETipoPeticion;
        try {
            Abrir();
            valores_ = valores;
            sincronizador_->Contexto().transporte = transporte;
            // Restarts the outcome cursor, so AvisarTerminales posts this run's terminals from the
            // first.
            emitidos_ = 0;
            for (auto& b : barras_)
                b.Fijar(0, 100);
            TTablaCursor& tb = dm_->tbTerminales;
            // Another attachment (the window's dialogs, a command) may have changed the rows since
            // the last run: a commit (nothing is pending) ends the snapshot this attachment read in.
            dm_->ConfirmarEscritura();
            tb.Refrescar();
            if (p.tipo != ETipoPeticion::Todos && !tb.Localizar(p.idTerminal))
                throw std::runtime_error("terminal " + std::to_string(p.idTerminal) + " not found");
            bool hecha = false;
            switch (p.tipo) {
            case ETipoPeticion::Todos:
            case ETipoPeticion::Terminal:
                hecha = sincronizador_->Sincronizar(p.tipo == ETipoPeticion::Todos);
                break;
            case ETipoPeticion::Reenvio:
                hecha = sincronizador_->Reenviar(p.filtro);
                break;
            case ETipoPeticion::DescargaCompleta:
                // Cleared at the start, so a cancel left from an earlier download does not stop
                // this one.
                dueno_.cancelada_ = false;
                procesados_ = 0;
                total_ = 0;
                r.descarga = sincronizador_->DescargarTodo(*this);
                hecha = r.descarga.has_value();
                break;
            }
            // False means the run lock was not taken: an empty reason means another process holds
            // it (OtroProceso); a reason means taking it failed (SinBloqueo).
            if (!hecha) {
                r.texto = sincronizador_->ErrorBloqueo();
                r.fin = r.texto.empty() ? EFinEjecucion::OtroProceso : EFinEjecucion::SinBloqueo;
            }
            r.terminales = sincronizador_->UltimaEjecucion();
        } catch (...) {
            r.fin = EFinEjecucion::Fallida;
            r.texto = diag::TextoExcepcionActual();
            diag::Error("ejecución", r.texto);
        }
        // Between runs this attachment holds no snapshot that would keep old row versions alive.
        try {
            if (dm_) dm_->ConfirmarEscritura();
        } catch (...) {
            diag::Error("ejecución", "ending the run's transaction: " + diag::TextoExcepcionActual());
        }
        // The last outcomes and bars are posted ahead of the result, and the result is copied into
        // the call that crosses to the owner's thread.
        AvisarTerminales();
        AvisarBarras();
        QMetaObject::invokeMethod(
            &dueno_, [d = &dueno_, r] { d->AlTerminar(r); }, Qt::QueuedConnection);
    }

    void ComprobarVersion(const TValoresProceso& valores, const ws::TOpcionesTransporte& transporte) {
        try {
            Abrir();
            valores_ = valores;
            // Commits before and after the check so the attachment keeps no snapshot open between
            // runs.
            dm_->ConfirmarEscritura();
            (void)ComprobarNuevaVersion(*dm_, config_.reloj, valores_, transporte, false, aviso_);
            dm_->ConfirmarEscritura();
        } catch (...) {
            // Silent by design: the next run's end tries again.
            diag::Aviso("comprobación de versión", diag::TextoExcepcionActual());
        }
    }

    // Closes the attachment (on the worker thread, where it was opened).
    void Cerrar() {
        // The synchroniser was built over the attachment, so it goes before the attachment is
        // disconnected.
        sincronizador_.reset();
        if (dm_) {
            try {
                dm_->Desconectar();
            } catch (...) {
                diag::Error("ejecución", "closing the store: " + diag::TextoExcepcionActual());
            }
        }
        dm_.reset();
    }

    // TVistaPrincipal: the bars are kept here and the window hears of them once per pass of its
    // event loop, however often they change meanwhile.
    void BarraCambiada(EBarra b, int posicion, int maximo) override {
        barras_[static_cast<std::size_t>(b)].Fijar(posicion, maximo);
        // A move of the main bar also posts any terminal outcomes recorded since the last notice.
        if (b == EBarra::Principal) AvisarTerminales();
        AvisarBarras();
    }

    // TObservadorDescargaCompleta
    bool Cancelada() override { return dueno_.cancelada_.load() || dueno_.parada_.load(); }
    void Maximo(int32_t total) override {
        total_ = total;
        AvisarDescarga();
    }
    void Posicion(int32_t procesados) override {
        procesados_ = procesados;
        AvisarDescarga();
    }
    void Conectado() override { dueno_.cancelada_ = false; }

  private:
    // Written by the worker and read by the owner's thread inside the queued notice; each bar
    // starts at 0 of 100.
    struct TBarraAtomica {
        std::atomic<int> posicion{0}, maximo{100};
        void Fijar(int p, int m) {
            posicion = p;
            maximo = m;
        }
    };

    // Runs once per attachment: protector, connection, state fields, tables, then the
    // synchroniser. `dm_` is assigned last, so a throw in any step leaves it empty and the next
    // call tries again.
    void Abrir() {
        if (dm_) return;
        auto dm = std::make_unique<TdmPrincipal>();
        dm->FijarProtector(config_.protector);
        dm->Conectar(config_.conexion);
        InstalarCamposEstado(*dm);
        dm->AbrirTablas();
        aviso_.AlCambiar([this](bool visible) {
            QMetaObject::invokeMethod(
                &dueno_, [d = &dueno_, visible] { emit d->NuevaVersion(visible); }, Qt::QueuedConnection);
        });
        // The synchroniser's stop test reads the owner's stop request.
        TRecursosSincronizacion recursos{*dm,      ui_, config_.reloj,
                                         valores_, {},  [d = &dueno_] {
                                             return d->parada_.load(); }};
        sincronizador_ =
            std::make_unique<TSincronizador>(std::move(recursos), OperacionesPorDefecto(aviso_), this);
        dm_ = std::move(dm);
    }

    // exchange returns true when a notice is already queued, so nothing more is posted. The notice
    // clears the flag before reading, so a change after that posts another. For example, 50
    // changes between two passes of the window's loop give a single set of three BarraCambiada
    // signals with the latest values.
    void AvisarBarras() {
        if (barrasPendientes_.exchange(true)) return;
        QMetaObject::invokeMethod(
            &dueno_,
            [this, d = &dueno_] {
                barrasPendientes_ = false;
                for (EBarra b : {EBarra::Principal, EBarra::Descarga, EBarra::Envio}) {
                    const auto& e = barras_[static_cast<std::size_t>(b)];
                    emit d->BarraCambiada(b, e.posicion.load(), e.maximo.load());
                }
            },
            Qt::QueuedConnection);
    }

    // Coalesced in the same way as the bars: one queued notice carries the latest count and total.
    void AvisarDescarga() {
        if (descargaPendiente_.exchange(true)) return;
        QMetaObject::invokeMethod(
            &dueno_,
            [this, d = &dueno_] {
                descargaPendiente_ = false;
                emit d->ProgresoDescarga(procesados_.load(), total_.load());
            },
            Qt::QueuedConnection);
    }

    // Each terminal's outcome once, in order, as the run records it.
    void AvisarTerminales() {
        if (!sincronizador_) return;
        const auto& hechos = sincronizador_->UltimaEjecucion();
        // Each new outcome is copied into its own queued call, and `emitidos_` ensures none is
        // posted twice.
        for (; emitidos_ < hechos.size(); ++emitidos_) {
            QMetaObject::invokeMethod(
                &dueno_, [d = &dueno_, t = hechos[emitidos_]] { emit d->TerminalSincronizado(t); },
                Qt::QueuedConnection);
        }
    }

    TEjecuciones& dueno_;
    TConfigEjecuciones config_;
    std::unique_ptr<TdmPrincipal> dm_;
    TInteraccionSilenciosa ui_;
    TValoresProceso valores_;
    TAvisoNuevaVersion aviso_;
    std::unique_ptr<TSincronizador> sincronizador_;
    std::size_t emitidos_ = 0;
    std::array<TBarraAtomica, 3> barras_;
    std::atomic<bool> barrasPendientes_{false};
    std::atomic<int> procesados_{0}, total_{0};
    std::atomic<bool> descargaPendiente_{false};
};

// The worker object has no parent, so it can be moved to the thread; the destructor deletes it.
// The thread starts at once and receives work only through queued calls.
TEjecuciones::TEjecuciones(TConfigEjecuciones config, QObject* padre)
    : QObject(padre), trabajo_(new Trabajo(*this, std::move(config))) {
    hilo_.setObjectName(QStringLiteral("ejecuciones"));
    trabajo_->moveToThread(&hilo_);
    hilo_.start();
}

// Runs once. The blocking call waits until the worker has closed its attachment, after any run
// ahead of it in the queue; from the worker thread itself it would deadlock.
void TEjecuciones::Cerrar() {
    if (cerrada_) return;
    cerrada_ = true;
    SolicitarParada();
    // Queued behind a run in progress, which the stop request ends at its next safe point.
    QMetaObject::invokeMethod(
        trabajo_, [t = trabajo_] { t->Cerrar(); }, Qt::BlockingQueuedConnection);
    // Once the thread has finished, deleting the worker object in the destructor races with
    // nothing.
    hilo_.quit();
    hilo_.wait();
}

TEjecuciones::~TEjecuciones() {
    Cerrar();
    delete trabajo_;
}

bool TEjecuciones::Iniciar(const TPeticionEjecucion& peticion, const TValoresProceso& valores,
                           const ws::TOpcionesTransporte& transporte) {
    // Refuses while a run is going, after a stop request or once closed; the caller then changes
    // nothing.
    if (enCurso_ || parada_ || cerrada_) return false;
    enCurso_ = true;
    emit EstadoCambiado(true);
    QMetaObject::invokeMethod(
        trabajo_,
        [t = trabajo_, peticion, valores, transporte] { t->Ejecutar(peticion, valores, transporte); },
        Qt::QueuedConnection);
    return true;
}

void TEjecuciones::ComprobarVersion(const TValoresProceso& valores,
                                    const ws::TOpcionesTransporte& transporte) {
    // A version check does not mark a run in progress; it waits in the worker's queue behind any
    // run.
    if (parada_ || cerrada_) return;
    QMetaObject::invokeMethod(
        trabajo_, [t = trabajo_, valores, transporte] { t->ComprobarVersion(valores, transporte); },
        Qt::QueuedConnection);
}

void TEjecuciones::SolicitarParada() {
    // Only sets the flag; the worker sees it through Cancelada and the synchroniser's stop test.
    parada_ = true;
}

void TEjecuciones::AlTerminar(const TResultadoEjecucion& resultado) {
    // `enCurso_` is cleared before Terminada, so a handler of Terminada can start the next run at
    // once.
    enCurso_ = false;
    emit EstadoCambiado(false);
    emit Terminada(resultado);
}

// Returns true, after showing the message, only for the two outcomes of a run that never started.
bool AvisarSiNoEmpezo(const TResultadoEjecucion& r, TInteraccion& ui) {
    if (r.fin == EFinEjecucion::OtroProceso) {
        ui.Mensaje(textos::kSincronizacionEnOtroProceso);
        return true;
    }
    if (r.fin == EFinEjecucion::SinBloqueo) {
        ui.MensajeError(r.texto);
        return true;
    }
    return false;
}

} // namespace vts::ui
