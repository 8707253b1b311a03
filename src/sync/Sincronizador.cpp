#include "Sincronizador.h"

#include "FaseEnvio.h"

namespace vts {

TSincronizador::TSincronizador(TContextoSincronizacion& ctx, TOperacionesSincronizacion operaciones,
                               VistaPrincipal* vista)
    : ctx_(ctx), op_(std::move(operaciones)), vista_(vista), temporizador_([this] { bSincronizarClick(); }) {
    ctx_.barras.Vista(vista_);
}

void TSincronizador::MostrarEstadoSincronizacion() {
    temporizador_.Habilitar(!sincronizando_);
    if (sincronizando_) {
        ctx_.barras.Posicion(TBarra::Principal, 0);
        ctx_.barras.Posicion(TBarra::Descarga, 0);
    }
    if (vista_) vista_->EstadoSincronizacion(sincronizando_);
    ctx_.ui.ProcesarMensajes();
}

void TSincronizador::SincronizarTerminalActual() {
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    const int32_t id = static_cast<int32_t>(tb.Campo("ID").Entero());
    const std::string codigo = tb.Campo("COD_TERMINAL_VELTIEMPO").Texto();
    op_.descargar(ctx_);
    EjecutarFaseEnvio(ctx_, id, [&](const std::string& lote) { return op_.enviarLote(ctx_, codigo, lote); });
}

void TSincronizador::Sincronizar(bool todos) {
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    try {
        sincronizando_ = true;
        MostrarEstadoSincronizacion();
        try {
            ctx_.barras.Posicion(TBarra::Principal, 0);
            if (todos) {
                tb.Primero();
                if (!tb.Vacia()) ctx_.barras.Maximo(TBarra::Principal, tb.NumFilas());
                for (int recorridas = 0; !tb.Eof(); ++recorridas) {
                    ctx_.barras.Posicion(TBarra::Principal, recorridas);
                    ctx_.ui.ProcesarMensajes();
                    if (tb.Campo("ACTIVO").Texto() == "S") SincronizarTerminalActual();
                    tb.Siguiente();
                }
            } else {
                SincronizarTerminalActual();
            }
        } catch (...) {
            // A failure that escapes a terminal's cycle ends the run here, silently.
        }
        if (todos) {
            try {
                tb.Refrescar();
            } catch (...) {
            }
            ctx_.barras.Posicion(TBarra::Principal, ctx_.barras.Maximo(TBarra::Principal));
            ctx_.ui.ProcesarMensajes();
        }
        sincronizando_ = false;
        MostrarEstadoSincronizacion();
    } catch (...) {
        sincronizando_ = false;
    }
    try {
        if (op_.comprobarVersion) op_.comprobarVersion(ctx_);
    } catch (...) {
    }
}

void TSincronizador::bSincronizarClick() {
    if (!sincronizando_) Sincronizar(true);
}

void TSincronizador::bSincronizarTerminalClick() {
    TTablaCursor& tb = ctx_.dm.tbTerminales;
    if (tb.Campo("ID").Texto().empty()) {
        ctx_.ui.Mensaje(kDebeSeleccionarTerminal);
    } else if (tb.Campo("ACTIVO").Texto() != "S") {
        ctx_.ui.Mensaje(kTerminalNoActivo);
    } else {
        Sincronizar(false);
    }
}

} // namespace vts
