#pragma once
// The store's side of the punch upload: reading a terminal's pending punches in their order and
// marking the punches an answer covered as sent. The send phase and the upload write no SQL.
#include "Consulta.h"
#include "DModPrincipal.h"
#include "FechaHora.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vts {

// One punch not sent yet, with what its request element carries.
struct TMarcajePendiente {
    int64_t id = 0;
    std::string personId;
    std::string tipoIncidencia;
    TFechaHora fechaHora;
};

// Streams the pending punches (no send time) of one terminal, in the store's order, on a query of
// its own; memory does not grow with their number.
class TLecturaPendientes {
  public:
    TLecturaPendientes(TdmPrincipal& dm, int32_t idTerminal);
    // How many there are, counted before the reading starts.
    int32_t Contar();
    // The next punch into `m`; false when none is left. The first call opens the reading.
    bool Siguiente(TMarcajePendiente& m);

  private:
    TConsulta q_;
    bool abierta_ = false;
};

// The service's verdict on one punch: the time it was read and the service's message.
struct TMarcaEnvio {
    int64_t id = 0;
    TFechaHora enviado;
    std::string mensaje;
};

// Stores the send time and message of every punch listed, in one transaction that commits them
// together (a commit waits for the disk, and one per punch would cost more than the exchange);
// `confirmacion` says whether the caller keeps a query open across that commit. Throws TErrorBD when
// the store refuses; then none of them is marked.
void MarcarEnviados(TdmPrincipal& dm, const std::vector<TMarcaEnvio>& marcas, EConfirmacion confirmacion);

} // namespace vts
