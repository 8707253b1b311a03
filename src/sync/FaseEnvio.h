#pragma once
// The send phase: the terminal's pending punches go to the service in batches of 100; the phase
// stops at the first batch that fails and records its outcome on the terminal row.
#include "ContextoSincronizacion.h"

#include <functional>
#include <string>

namespace vts {

// What the upload of one batch did: the error text ("" = answered and its verdicts stored) and how
// many punches of the batch the answer covered (-1: every one, when there is no error).
struct TResultadoLote {
    std::string error;
    int cubiertos = -1;
    TResultadoLote(std::string e = {}, int c = -1) : error(std::move(e)), cubiertos(c) {}
    TResultadoLote(const char* e) : error(e) {}
};

// Sends one batch text; `ids` are its punches' ids, in the text's order.
using TEnviarLote = std::function<TResultadoLote(const std::string& lote, const std::vector<int64_t>& ids)>;

inline constexpr int kMarcajesPorLote = 100;

// The row's text when a stop request ended the phase before every batch was sent (the punches not
// sent stay pending).
inline constexpr const char* kErrorEnvioInterrumpido =
    "Upload stopped before the end: the program was asked to stop";

// The row's text when answers left punches out (they stay pending): "VelTiempo left N punches
// unanswered; they stay pending".
std::string TextoMarcajesSinRespuesta(int sinRespuesta);

// Works on the terminal row with `idTerminal`. A failure while reading the pending punches escapes
// after the outcome has been recorded. A stop request ends the phase before the next batch.
void EjecutarFaseEnvio(TContextoSincronizacion& ctx, int32_t idTerminal, const TEnviarLote& enviar);

} // namespace vts
