#include "Sincronizador.h"

#include "AlSalir.h"
#include "Arranque.h"
#include "AvisoCambios.h"
#include "BloqueoEjecuciones.h"
#include "ConteoMarcajes.h"
#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "EstadoTerminales.h"
#include "FaseEnvio.h"
#include "Interaccion.h"
#include "Reloj.h"
#include "RepositorioTerminales.h"
#include "Textos.h"

namespace vts {

TSincronizador::TSincronizador(TRecursosSincronizacion r, TOperacionesSincronizacion operaciones,
                               TVistaPrincipal* vista)
    : vista_(vista), barras_(vista),
      ctx_{r.dm, r.ui, r.reloj, r.valores, barras_, std::move(r.transporte), std::move(r.parada)},
      op_(std::move(operaciones)), temporizador_([this] {
          if (!sincronizando_) Sincronizar(true); // a skipped run is in the log only
      }) {}

void TSincronizador::MostrarEstadoSincronizacion() {
    temporizador_.Habilitar(!sincronizando_);
    if (sincronizando_) {
        barras_.Posicion(EBarra::Principal, 0);
        barras_.Posicion(EBarra::Descarga, 0);
    }
    if (vista_) vista_->EstadoSincronizacion(sincronizando_);
}

void TSincronizador::SincronizarTerminalActual() {
    const TConfiguracionTerminal terminal = LeerConfiguracionFila(ctx_.dm.tbTerminales);
    const int32_t id = terminal.id;
    const std::string& codigo = terminal.codigo;
    op_.descargar(ctx_);
    if (op_.intercambioLotes) {
        EjecutarFaseEnvio(ctx_, id, op_.intercambioLotes(ctx_, codigo), ctx_.transporte.lotesEnVuelo);
        return;
    }
    EjecutarFaseEnvio(ctx_, id, [&](const std::string& lote, const std::vector<int64_t>& ids) {
        return op_.enviarLote(ctx_, codigo, lote, ids);
    });
}

void TSincronizador::CicloConResumen() {
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    // Whole seconds, as the row stores the download's time.
    const TFechaHora inicio = ctx_.reloj.Ahora().SinFraccion();
    std::string escapado;
    try {
        SincronizarTerminalActual();
    } catch (...) {
        escapado = diag::TextoExcepcionActual();
        AnotarResumen(tb, inicio, escapado);
        throw;
    }
    AnotarResumen(tb, inicio, escapado);
}

void TSincronizador::AnotarResumen(const TTablaCursor& tb, TFechaHora inicio, const std::string& escapado) {
    try {
        TResumenTerminal r = ResumenDeFila(ctx_.dm, tb);
        if (!escapado.empty()) r.errorDescarga += (r.errorDescarga.empty() ? "" : "; ") + escapado;
        const std::optional<TFechaHora> fecha = LeerEstadoFila(tb).ultimaDescarga;
        if (escapado.empty() && r.descargados >= 0 && fecha && fecha->Dias() >= inicio.Dias())
            RegistrarContactoCorrecto(ctx_.dm, r.id, *fecha);
        (r.Fallido() ? diag::Aviso : diag::Info)("sincronización", LineaResumen(r));
        ultimaEjecucion_.push_back(std::move(r));
        // The terminal's outcome is committed: programs watching the store re-read it now.
        PublicarCambioTerminales(ctx_.dm);
    } catch (...) {
        diag::Error("sincronización", "summarising a terminal's cycle: " + diag::TextoExcepcionActual());
    }
}

void TSincronizador::RecorrerTerminales(bool todos) {
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    barras_.Posicion(EBarra::Principal, 0);
    if (todos) {
        tb.Primero();
        if (!tb.Vacia()) barras_.Maximo(EBarra::Principal, tb.NumFilas());
        for (int recorridas = 0; !tb.Eof(); ++recorridas) {
            if (ctx_.ParadaSolicitada()) {
                diag::Info("sincronización", "stop requested: the run ends before the next terminal");
                break;
            }
            barras_.Posicion(EBarra::Principal, recorridas);
            // The row as stored now: a change made meanwhile by another program counts from here
            // (each terminal's outcome is committed, which ends the attachment's snapshot).
            tb.Refrescar();
            if (LeerConfiguracionFila(tb).activo) CicloConResumen();
            tb.Siguiente();
        }
    } else {
        const std::optional<int32_t> id = IdTerminalActual(tb);
        tb.Refrescar();
        if (id && IdTerminalActual(tb) == id) CicloConResumen(); // unless another program deleted it
    }
}

bool TSincronizador::TomarBloqueo(TBloqueoEjecuciones& bloqueo) {
    errorBloqueo_.clear();
    try {
        if (bloqueo.Intentar()) return true;
        diag::Aviso("sincronización", "another process is synchronising this store: this run is skipped");
    } catch (const std::runtime_error& e) {
        // The lock could not be taken at all: nothing runs unlocked.
        errorBloqueo_ = e.what();
        diag::Error("sincronización", std::string("taking the run lock: ") + e.what());
    }
    return false;
}

bool TSincronizador::Sincronizar(bool todos) {
    return Sincronizar(todos, {});
}

bool TSincronizador::Reenviar(const TFiltroMarcajes& filtro) {
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    return Sincronizar(false, [&] {
        if (IdTerminalActual(tb) != filtro.idTerminal) tb.Localizar(filtro.idTerminal);
        MarcarParaReenvio(ctx_.dm, filtro);
    });
}

std::optional<TResultadoDescargaCompleta>
TSincronizador::DescargarTodo(TObservadorDescargaCompleta& observador) {
    TBloqueoEjecuciones bloqueo(ctx_.valores.RutaBaseDatos);
    if (!TomarBloqueo(bloqueo)) return std::nullopt;
    sincronizando_ = true;
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    // The row (whose attempt time the download wrote by its ID) is read again before the lock
    // goes, also after a failure.
    const TAlSalir releer([&] {
        try {
            tb.Refrescar();
            PublicarCambioTerminales(ctx_.dm);
        } catch (...) {
            diag::Error("descarga completa",
                        "re-reading the terminal table: " + diag::TextoExcepcionActual());
        }
        sincronizando_ = false;
    });
    return DescargarTodosMarcajes(ctx_.dm, ctx_.reloj, observador);
}

bool TSincronizador::Sincronizar(bool todos, const std::function<void()>& alEmpezar) {
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    sincronizando_ = true;
    ultimaEjecucion_.clear();
    // A run of another process on this store (the service, a command) goes on alone: two runs
    // on one terminal would both store what it delivers. Taken after the view has been told, so
    // a view that waits for it (the CLI's) holds it already.
    TBloqueoEjecuciones bloqueo(ctx_.valores.RutaBaseDatos);
    bool hecha = false;
    try {
        MostrarEstadoSincronizacion();
    } catch (...) {
        diag::Error("sincronización", "starting the run: " + diag::TextoExcepcionActual());
    }
    hecha = TomarBloqueo(bloqueo);
    if (hecha) {
        try {
            if (alEmpezar) alEmpezar();
            RecorrerTerminales(todos);
        } catch (...) {
            // A failure that escapes a terminal's cycle ends the run; the operator sees the rows as
            // they are, the log says why.
            diag::Error("sincronización", "run ended by a failure: " + diag::TextoExcepcionActual());
        }
        try {
            // The verdicts this run wrote left a row each in the refused counts: one per terminal
            // again, while the run lock keeps other runs' folds away.
            ConsolidarConteoRechazos(ctx_.dm);
        } catch (...) {
            // Only a cost stays: the counts add up the same, and the next run folds them.
            diag::Aviso("sincronización", "folding the refused counts: " + diag::TextoExcepcionActual());
        }
    }
    if (hecha && todos) {
        try {
            tb.Refrescar();
        } catch (...) {
            diag::Error("sincronización", "re-reading the terminal list: " + diag::TextoExcepcionActual());
        }
        barras_.Posicion(EBarra::Principal, barras_.Maximo(EBarra::Principal));
    }
    sincronizando_ = false;
    bloqueo.Soltar(); // before the view hears the run is over
    try {
        MostrarEstadoSincronizacion();
    } catch (...) {
        diag::Error("sincronización", "showing the run state: " + diag::TextoExcepcionActual());
    }
    if (!hecha) return false;
    if (!op_.comprobarVersion || ctx_.ParadaSolicitada()) return true;
    try {
        op_.comprobarVersion(ctx_);
    } catch (...) {
        diag::Error("comprobación de versión", diag::TextoExcepcionActual());
    }
    return true;
}

void TSincronizador::AvisarNoIniciada() {
    if (errorBloqueo_.empty())
        ctx_.ui.Mensaje(textos::kSincronizacionEnOtroProceso);
    else
        ctx_.ui.MensajeError(errorBloqueo_);
}

void TSincronizador::bSincronizarClick() {
    if (!sincronizando_ && !Sincronizar(true)) AvisarNoIniciada();
}

void TSincronizador::bSincronizarTerminalClick() {
    if (sincronizando_) return;
    const TTablaCursor& tb = ctx_.dm.tbTerminales;
    if (!IdTerminalActual(tb)) {
        ctx_.ui.Mensaje(textos::kDebeSeleccionarTerminal);
    } else if (!LeerConfiguracionFila(tb).activo) {
        ctx_.ui.Mensaje(textos::kTerminalNoActivo);
    } else if (!Sincronizar(false)) {
        AvisarNoIniciada();
    }
}

} // namespace vts
