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

#include <chrono>
#include <memory>
#include <thread>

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

} // namespace

TRecepcion RecibirRegistros(TTransaccion& transaccion, int32_t registrosPorConfirmacion,
                            TBibliotecaAnviz& biblioteca, int32_t handle, TGuardaRegistrosReloj& guarda,
                            TObservadorDescarga& observador, int32_t& procesados, int32_t& anadidos) {
    TRecepcion r;
    int vacias = 0;
    int32_t sinConfirmar = 0;
    int64_t recibidos = 0; // records of this download, against the count announced
    for (;;) {
        if (observador.Cancelada()) return r.fin = TFinRecepcion::Cancelada, r;
        int32_t total = 0, cuenta = 0;
        void* registros = nullptr;
        const int32_t codigo = biblioteca.GetClockingRecordProgress(handle, &total, &cuenta, &registros);
        const TTrozo trozo(biblioteca, registros);
        if (codigo == 0) {
            if (++vacias == 3) return r;
            // Nothing came: wait a moment before asking again rather than spin. A chunk that came is
            // followed by the next poll at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (total > 0) observador.Maximo(total);
        if (registros) {
            for (int32_t i = 0; i < cuenta; ++i) {
                if (observador.Cancelada()) return r.fin = TFinRecepcion::Cancelada, r;
                switch (guarda.Guardar(trozo.Registro(i))) {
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

bool ComprobarDescargaCompleta(const TTablaCursor& tb, Interaccion& ui) {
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

TResultadoDescargaCompleta DescargarTodosMarcajes(TdmPrincipal& dm, const Reloj& reloj,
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
        r.fin = TFinDescargaCompleta::ErrorConexion;
        return r;
    }
    observador.Conectado();
    const TDesconexionAlSalir desconexion(biblioteca);
    MedirDerivaReloj(dm, biblioteca, terminal, reloj);
    int32_t handle = 0;
    if (!biblioteca.GetClockingRecordEx(terminal.Numero(), &handle)) {
        r.fin = TFinDescargaCompleta::InicioFallido;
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
    r.fin = recepcion.fin == TFinRecepcion::Cancelada ? TFinDescargaCompleta::Cancelada
                                                      : TFinDescargaCompleta::Completada;
    if (r.fin == TFinDescargaCompleta::Completada) r.revision = RevisarDescarga(biblioteca, handle);
    if (recepcion.fallidos > 0) r.revision.error = TextoRegistrosNoGuardados(recepcion);
    return r;
}

} // namespace vts
