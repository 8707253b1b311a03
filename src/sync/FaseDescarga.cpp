#include "FaseDescarga.h"

#include "DModPrincipal.h"
#include "DescargaCompleta.h"
#include "Interaccion.h"
#include "Reloj.h"
#include "FilaTerminal.h"
#include "RegistroReloj.h"

#include <optional>

namespace vts {
namespace {

// The main window's download bar follows the records; the loop's pumping goes to the operator seam.
class TAvanceFase : public TObservadorDescarga {
  public:
    explicit TAvanceFase(TContextoSincronizacion& ctx) : ctx_(ctx) {}
    void ProcesarMensajes() override { ctx_.ui.ProcesarMensajes(); }
    void Maximo(int32_t total) override { ctx_.barras.Maximo(TBarra::Descarga, total); }
    void Posicion(int32_t procesados) override { ctx_.barras.Posicion(TBarra::Descarga, procesados); }

  private:
    TContextoSincronizacion& ctx_;
};

// Downloads the new records of a connected terminal and resets its marks; the error text, or empty.
std::string DescargarNuevos(TContextoSincronizacion& ctx, TBibliotecaAnviz& biblioteca,
                            const TDatosTerminal& terminal, int32_t& contador) {
    std::string error;
    const TDesconexionAlSalir desconexion(biblioteca);
    const int32_t numero = terminal.Numero();
    int32_t handle = 0;
    if (!biblioteca.GetClockingNewRecordEx(numero, &handle)) {
        error = "Error al obtener los marcajes del terminal";
    } else {
        ctx.barras.Posicion(TBarra::Descarga, 0);
        ctx.barras.Posicion(TBarra::Envio, 0);
        TGuardaRegistrosReloj guarda(ctx.dm, terminal.id);
        TAvanceFase avance(ctx);
        int32_t anadidos = 0;
        // One commit for the whole download: with forced writes every commit writes again the index
        // pages the previous one wrote, which doubled the disk writes of a long download. Nothing is
        // at risk: the marks are reset only after it.
        TTransaccion transaccion(ctx.dm);
        RecibirRegistros(transaccion, 0, biblioteca, handle, guarda, avance, contador, anadidos);
        // Every punch is safe in the store before the terminal forgets it is new.
        transaccion.Confirmar();
    }
    if (biblioteca.ClearClockingRecord(numero, 1, 0) == -1)
        error = "Error al hacer reset de marcajes nuevos en el terminal";
    return error;
}

} // namespace

void EjecutarFaseDescarga(TContextoSincronizacion& ctx, TBibliotecaAnviz& biblioteca) {
    TTablaCursor& tb = ctx.dm.tbTerminales;
    const TDatosTerminal terminal = TDatosTerminal::De(tb);
    std::string error;
    int32_t contador = 0;
    std::optional<TFechaHora> inicio;
    if (terminal.EsAnviz()) {
        inicio = ctx.reloj.Ahora();
        error = ConectarTerminal(terminal, biblioteca);
        if (error.empty()) error = DescargarNuevos(ctx, biblioteca, terminal, contador);
    }
    EscribirFilaTerminal(tb, terminal.id, [&](TTablaCursor& fila) {
        if (inicio) fila.Asignar("FECHA_HORA_ULTIMA_DESCARGA", TValor(*inicio));
        fila.Asignar("NUM_MARCAJES_ULTIMA_DESCARGA", TValor(error.empty() ? contador : -1));
        fila.Asignar("MENSAJE_ERROR_ULTIMA_DESCARGA", error.empty() ? TValor() : TValor(error));
    });
}

} // namespace vts
