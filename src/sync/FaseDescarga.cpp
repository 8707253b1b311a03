#include "FaseDescarga.h"

#include "AjustesTerminal.h"
#include "AvisosDescarga.h"
#include "DModPrincipal.h"
#include "DescargaCompleta.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "Interaccion.h"
#include "RegistroReloj.h"
#include "Reloj.h"
#include "RepositorioTerminales.h"

#include <cstdlib>
#include <optional>

namespace vts {
namespace {

// The main window's download bar follows the records; the loop's pumping goes to the operator seam.
class TAvanceFase : public TObservadorDescarga {
  public:
    TAvanceFase(TContextoSincronizacion& ctx, const std::function<bool()>& cancelada)
        : ctx_(ctx), cancelada_(cancelada) {}
    // A stop request of the run (SIGTERM to the daemon) ends a long download too: it is safe, since
    // a cancelled download clears no mark.
    bool Cancelada() override { return (cancelada_ && cancelada_()) || ctx_.ParadaSolicitada(); }
    void Maximo(int32_t total) override { ctx_.barras.Maximo(EBarra::Descarga, total); }
    void Posicion(int32_t procesados) override { ctx_.barras.Posicion(EBarra::Descarga, procesados); }

  private:
    TContextoSincronizacion& ctx_;
    const std::function<bool()>& cancelada_;
};

std::string Nombre(const TDatosTerminal& terminal) {
    return "terminal " + std::to_string(terminal.id);
}

// Keeps the drift of the terminal's clock and says so in the log when it is beyond the threshold.
void RevisarReloj(TContextoSincronizacion& ctx, TBibliotecaAnviz& biblioteca,
                  const TDatosTerminal& terminal) {
    std::string hora;
    const auto deriva = MedirDerivaReloj(ctx.dm, biblioteca, terminal, ctx.reloj, &hora);
    if (!deriva) {
        AvisoDescarga(Nombre(terminal) + ": its clock could not be read");
    } else if (std::labs(*deriva) > UmbralDerivaReloj(ctx.dm)) {
        AvisoDescarga(Nombre(terminal) + ": its clock (" + hora + ") is " +
                      std::to_string(std::labs(*deriva)) + " s " + (*deriva > 0 ? "ahead of" : "behind") +
                      " this machine's; `terminal clock " + std::to_string(terminal.id) + " --set` sets it");
    }
}

// Downloads the new records of a connected terminal and resets its marks; the error text, or empty.
std::string DescargarNuevos(TContextoSincronizacion& ctx, TBibliotecaAnviz& biblioteca,
                            const TDatosTerminal& terminal, int32_t& contador,
                            const std::function<bool()>& cancelada) {
    std::string error;
    const TDesconexionAlSalir desconexion(biblioteca);
    const int32_t numero = terminal.Numero();
    RevisarReloj(ctx, biblioteca, terminal);
    int32_t handle = 0;
    TRecepcion recepcion;
    if (!biblioteca.GetClockingNewRecordEx(numero, &handle)) {
        error = "Error al obtener los marcajes del terminal";
    } else {
        ctx.barras.Posicion(EBarra::Descarga, 0);
        ctx.barras.Posicion(EBarra::Envio, 0);
        TGuardaRegistrosReloj guarda(ctx.dm, terminal.id);
        TAvanceFase avance(ctx, cancelada);
        int32_t anadidos = 0;
        // One commit for the whole download: with forced writes every commit writes again the index
        // pages the previous one wrote, which doubled the disk writes of a long download. Nothing is
        // at risk: the marks are reset only after it.
        TTransaccion transaccion(ctx.dm);
        recepcion = RecibirRegistros(transaccion, 0, biblioteca, handle, guarda, avance, contador, anadidos);
        const TRevisionDescarga revision = RevisarDescarga(biblioteca, handle);
        error = revision.error;
        if (!revision.aviso.empty()) AvisoDescarga(Nombre(terminal) + ": " + revision.aviso);
        try {
            // Every punch is safe in the store before the terminal forgets it is new.
            transaccion.Confirmar();
        } catch (const TErrorBD& e) {
            // Nothing of this download is kept, so no mark may be cleared.
            error = std::string(kErrorGuardarDescarga) + ": " + e.what();
            AvisoDescarga(Nombre(terminal) + ": " + error + "; no new-record mark is cleared");
            return error;
        }
    }
    // A cancelled download may leave delivered records unstored: nothing is cleared.
    if (recepcion.fin == EFinRecepcion::Cancelada) return kDescargaCancelada;
    if (recepcion.fallidos > 0) {
        // A record the store refused stays new on the terminal, and so does every other: which N
        // records a clear would reach is the terminal's choice.
        error = TextoRegistrosNoGuardados(recepcion);
        AvisoDescarga(Nombre(terminal) + ": " + error + "; no new-record mark is cleared");
        return error;
    }
    // Cut short before the announced count (or unreadable): what is missing cannot be told apart
    // from what came, so every mark stays and the next download offers the records again.
    if (!error.empty()) {
        AvisoDescarga(Nombre(terminal) + ": " + error + "; no new-record mark is cleared");
        return error;
    }
    if (recepcion.guardadosTrasAnunciados > 0) {
        // Records past the count that the store already held: the unit is handing out old records
        // as new, and a clear of N would reach new records it never delivered.
        AvisoDescarga(Nombre(terminal) + ": " + std::to_string(recepcion.guardadosTrasAnunciados) +
                      " records past the announced count were stored already (old records handed out "
                      "as new?); no new-record mark is cleared");
        return error;
    }
    if (biblioteca.ClearClockingRecord(numero, 1, 0) == -1)
        error = "Error al hacer reset de marcajes nuevos en el terminal";
    return error;
}

} // namespace

void EjecutarFaseDescarga(TContextoSincronizacion& ctx, TBibliotecaAnviz& biblioteca,
                          const std::function<bool()>& cancelada) {
    TTablaCursor& tb = ctx.dm.tbTerminales;
    TDatosTerminal terminal = TDatosTerminal::De(tb);
    std::string error;
    int32_t contador = 0;
    std::optional<TFechaHora> inicio;
    if (terminal.EsAnviz()) {
        inicio = ctx.reloj.Ahora();
        std::string causa;
        if (const auto credencial = LeerCredencialTerminal(ctx.dm, terminal.id)) {
            terminal.credencial = *credencial;
            error = ConectarTerminal(terminal, biblioteca, &causa);
        } else {
            error = kClaveComunicacionIlegible;
        }
        if (!error.empty())
            AvisoDescarga(Nombre(terminal) + ": " + error + (causa.empty() ? "" : ": " + causa));
        else
            error = DescargarNuevos(ctx, biblioteca, terminal, contador, cancelada);
    }
    // Only the download's own columns, by the row's ID: what the operator changed meanwhile stays.
    try {
        GuardarEstadoDescarga(ctx.dm, terminal.id, inicio, error.empty() ? contador : -1, error);
    } catch (const TErrorConflictoTerminal& e) {
        AvisoDescarga(Nombre(terminal) + ": " + e.what());
    }
    tb.Refrescar();
}

} // namespace vts
