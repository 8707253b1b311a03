#include "DescargaCompleta.h"

#include "Textos.h"

#include "AjustesTerminal.h"
#include "AnvizAtt.h"
#include "AvisosDescarga.h"
#include "DModPrincipal.h"
#include "Esquema.h"
#include "Interaccion.h"
#include "RegistroReloj.h"
#include "Reloj.h"
#include "RepositorioTerminales.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vts {
namespace {

// A chunk handed out by the library, released through it however its handling ends.
class TTrozo {
  public:
    TTrozo(TBibliotecaAnviz& biblioteca, void* registros) : biblioteca_(biblioteca), registros_(registros) {}
    ~TTrozo() {
        if (registros_) biblioteca_.FreeMemory(registros_);
    }
    TTrozo(const TTrozo&) = delete;
    TTrozo& operator=(const TTrozo&) = delete;
    const unsigned char* Registro(int32_t i) const {
        return static_cast<const unsigned char*>(registros_) +
               static_cast<std::size_t>(i) * kBytesRegistroReloj;
    }

  private:
    TBibliotecaAnviz& biblioteca_;
    void* registros_;
};

// One answer of GetClockingRecordProgress.
struct TSondeo {
    int32_t codigo = 0;
    int32_t total = 0;
    int32_t cuenta = 0;
    void* registros = nullptr;
};

TSondeo Sondear(TBibliotecaAnviz& biblioteca, int32_t handle) {
    TSondeo s;
    s.codigo = biblioteca.GetClockingRecordProgress(handle, &s.total, &s.cuenta, &s.registros);
    return s;
}

// The polls of one download. Where the library allows it, the next chunk can be asked for on a
// thread of its own while the caller stores the current one: at most one poll is in flight and at
// most one chunk waits ahead of the caller, so memory does not grow with the download. Everything
// else (the store, the observer, the release of the chunks the caller took) stays on the caller's
// thread. However the caller leaves, the poll in flight is waited for and its chunk released
// before this object is gone, so the connection is never closed under it.
class TSondeos {
  public:
    TSondeos(TBibliotecaAnviz& biblioteca, int32_t handle)
        : biblioteca_(biblioteca), handle_(handle), enOtroHilo_(biblioteca.SondeoDesdeOtroHilo()) {}
    TSondeos(const TSondeos&) = delete;
    TSondeos& operator=(const TSondeos&) = delete;

    ~TSondeos() {
        if (!hilo_.joinable()) return;
        {
            std::unique_lock bloqueo(cerrojo_);
            cambio_.wait(bloqueo, [&] { return !pedido_; });
            fin_ = true;
        }
        cambio_.notify_all();
        hilo_.join();
        // A chunk read ahead that the caller never took: not stored, so nothing of it counts.
        if (listo_ && respuesta_.registros) biblioteca_.FreeMemory(respuesta_.registros);
    }

    // Asks for the next chunk now, on the polling thread, when the library allows it; otherwise
    // the next Siguiente polls on the calling thread as before.
    void Anticipar() {
        if (!enOtroHilo_) return;
        if (!hilo_.joinable()) {
            try {
                hilo_ = std::thread([this] { Atender(); });
            } catch (const std::system_error&) {
                // No thread to be had (the system's limit): the polls go on in sequence.
                enOtroHilo_ = false;
                return;
            }
        }
        {
            const std::lock_guard bloqueo(cerrojo_);
            pedido_ = true;
        }
        cambio_.notify_all();
    }

    // The chunk asked for ahead (waiting for it when it has not come yet), or a poll now.
    TSondeo Siguiente() {
        std::unique_lock bloqueo(cerrojo_);
        if (!pedido_ && !listo_) {
            bloqueo.unlock();
            return Sondear(biblioteca_, handle_);
        }
        cambio_.wait(bloqueo, [&] { return listo_; });
        listo_ = false;
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return std::exchange(respuesta_, TSondeo{});
    }

  private:
    void Atender() {
        std::unique_lock bloqueo(cerrojo_);
        for (;;) {
            cambio_.wait(bloqueo, [&] { return pedido_ || fin_; });
            if (fin_) return;
            bloqueo.unlock();
            TSondeo s;
            std::exception_ptr error;
            try {
                s = Sondear(biblioteca_, handle_);
            } catch (...) {
                error = std::current_exception();
            }
            bloqueo.lock();
            respuesta_ = s;
            error_ = error;
            pedido_ = false;
            listo_ = true;
            cambio_.notify_all();
        }
    }

    TBibliotecaAnviz& biblioteca_;
    const int32_t handle_;
    bool enOtroHilo_;
    std::mutex cerrojo_;
    std::condition_variable cambio_;
    bool pedido_ = false; // a poll is asked for or under way
    bool listo_ = false;  // its answer waits in respuesta_ (or error_)
    bool fin_ = false;
    TSondeo respuesta_;
    std::exception_ptr error_;
    std::thread hilo_;
};

} // namespace

TRecepcion RecibirRegistros(TTransaccion& transaccion, int32_t registrosPorConfirmacion,
                            TBibliotecaAnviz& biblioteca, int32_t handle, TGuardaRegistrosReloj& guarda,
                            TObservadorDescarga& observador, int32_t& procesados, int32_t& anadidos) {
    TRecepcion r;
    int vacias = 0;
    int32_t sinConfirmar = 0;
    int64_t recibidos = 0; // records of this download, against the count announced
    TSondeos sondeos(biblioteca, handle);
    std::vector<TValoresMarcaje> valores; // the chunk in hand, decoded
    for (;;) {
        if (observador.Cancelada()) return r.fin = EFinRecepcion::Cancelada, r;
        const TSondeo sondeo = sondeos.Siguiente();
        const int32_t codigo = sondeo.codigo, total = sondeo.total, cuenta = sondeo.cuenta;
        const TTrozo trozo(biblioteca, sondeo.registros);
        // More follow: the terminal reads the next chunk while this one is stored. Only after an
        // answer that says more follow, so nothing is ever read past the last chunk: every record
        // the driver delivered has been through the store before a clear can count it.
        if (codigo != 0 && codigo != 1) sondeos.Anticipar();
        if (codigo == 0) {
            if (++vacias == 3) return r;
            // Nothing came: wait a moment before asking again rather than spin. A chunk that came is
            // followed by the next poll at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (total > 0) observador.Maximo(total);
        if (sondeo.registros) {
            valores.clear();
            for (int32_t i = 0; i < cuenta; ++i)
                valores.push_back(DecodificarRegistroReloj(trozo.Registro(i)));
            // The chunk is stored a block at a time (one statement each on a server's store, else a
            // record at a time): a cancellation is seen between blocks, and a record is counted once
            // its block went through the store.
            const std::size_t porBloque = guarda.RegistrosPorGuardado();
            for (std::size_t desde = 0; desde < valores.size(); desde += porBloque) {
                if (observador.Cancelada()) return r.fin = EFinRecepcion::Cancelada, r;
                const auto bloque =
                    std::span(valores).subspan(desde, std::min(porBloque, valores.size() - desde));
                for (const auto resultado : guarda.Guardar(bloque)) {
                    switch (resultado) {
                    case TGuardaRegistrosReloj::EResultado::Anadido:
                        ++anadidos;
                        break;
                    case TGuardaRegistrosReloj::EResultado::YaGuardado:
                        if (recibidos >= total) ++r.guardadosTrasAnunciados;
                        break;
                    case TGuardaRegistrosReloj::EResultado::Fallido:
                        if (r.fallidos++ == 0) r.primerFallo = guarda.UltimoFallo();
                        break;
                    }
                    ++recibidos;
                    observador.Posicion(++procesados);
                }
            }
            sinConfirmar += cuenta;
            if (registrosPorConfirmacion > 0 && sinConfirmar >= registrosPorConfirmacion) {
                transaccion.ConfirmarParcial();
                sinConfirmar = 0;
            }
        }
        if (codigo == 1) return r;
    }
}

TRevisionDescarga RevisarDescarga(TBibliotecaAnviz& biblioteca, int32_t handle) {
    TRevisionDescarga r;
    int32_t detalle = 0, entregados = 0, anunciados = 0;
    switch (biblioteca.GetClockingRecordState(handle, &detalle, &entregados, &anunciados)) {
    case CKT_DESCARGA_INCOMPLETA:
        r.error = "Descarga incompleta: recibidos " + std::to_string(entregados) + " de " +
                  std::to_string(anunciados) + " marcajes";
        break;
    case CKT_DESCARGA_FORMATO:
        r.error = "formato de registro no soportado (" + std::to_string(detalle) + " bytes)";
        break;
    case CKT_DESCARGA_ANOMALA:
        r.aviso = std::string("anomalous download: ") +
                  (detalle == CKT_ANOMALIA_REGISTRO_REPETIDO ? "a record was delivered twice"
                   : detalle == CKT_ANOMALIA_PAGINA_REPETIDA
                       ? "a page repeated the previous one"
                       : "more records than the terminal announced (" + std::to_string(entregados) + " of " +
                             std::to_string(anunciados) + ")") +
                  "; what arrived is stored, no new-record mark is cleared";
        break;
    default:
        break;
    }
    return r;
}

std::string TextoRegistrosNoGuardados(const TRecepcion& r) {
    if (r.fallidos == 0) return {};
    return "No se pudieron guardar " + std::to_string(r.fallidos) + " marcajes: " + r.primerFallo;
}

bool ComprobarDescargaCompleta(const TTablaCursor& tb, TInteraccion& ui) {
    if (tb.Campo(col::kId).EsNulo()) {
        ui.Mensaje(textos::kDebeSeleccionarTerminal);
        return false;
    }
    if (!TerminalActivo(tb)) {
        ui.Mensaje(textos::kTerminalNoActivo);
        return false;
    }
    return true;
}

TResultadoDescargaCompleta DescargarTodosMarcajes(TdmPrincipal& dm, const TReloj& reloj,
                                                  TObservadorDescargaCompleta& observador,
                                                  TBibliotecaAnviz& biblioteca) {
    TResultadoDescargaCompleta r;
    TDatosTerminal terminal = TDatosTerminal::De(dm.tbTerminales);
    if (!terminal.EsAnviz()) return r;
    // Only the download's own columns of the row, by its ID: what an operator or another program
    // changed meanwhile stays.
    const TFechaHora inicio = reloj.Ahora();
    GuardarFechaDescarga(dm, terminal.id, inicio);
    const auto credencial = LeerCredencialTerminal(dm, terminal.id);
    if (credencial) {
        terminal.credencial = *credencial;
        r.error = ConectarTerminal(terminal, biblioteca, &r.causa);
    } else {
        r.error = kClaveComunicacionIlegible;
    }
    if (!r.error.empty()) {
        GuardarEstadoDescarga(dm, terminal.id, inicio, -1, r.error);
        r.fin = EFinDescargaCompleta::ErrorConexion;
        return r;
    }
    observador.Conectado();
    const TDesconexionAlSalir desconexion(biblioteca);
    MedirDerivaReloj(dm, biblioteca, terminal, reloj);
    int32_t handle = 0;
    if (!biblioteca.GetClockingRecordEx(terminal.Numero(), &handle)) {
        r.fin = EFinDescargaCompleta::InicioFallido;
        return r;
    }
    observador.Posicion(0);
    TGuardaRegistrosReloj guarda(dm, terminal.id);
    // The full download clears no marks, so its records are committed in steps: a cancelled or
    // failed download keeps what was stored before it stopped.
    TTransaccion transaccion(dm);
    const TRecepcion recepcion = RecibirRegistros(transaccion, kRegistrosPorConfirmacionCompleta, biblioteca,
                                                  handle, guarda, observador, r.procesados, r.anadidos);
    transaccion.Confirmar();
    r.fin = recepcion.fin == EFinRecepcion::Cancelada ? EFinDescargaCompleta::Cancelada
                                                      : EFinDescargaCompleta::Completada;
    if (r.fin == EFinDescargaCompleta::Completada) r.revision = RevisarDescarga(biblioteca, handle);
    if (recepcion.fallidos > 0) r.revision.error = TextoRegistrosNoGuardados(recepcion);
    return r;
}

} // namespace vts
