#pragma once
// The send phase: the terminal's pending punches go to the service in batches of 100; the phase
// stops at the first batch that fails and records its outcome on the terminal row. The exchanges
// can overlap the store's work: the next batch is under way while an answer is stored.
#include "ContextoSincronizacion.h"
#include "Resultado.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace vts {

// What the upload of one batch did: its outcome (a success: answered and its verdicts stored; a
// failure carries the text for the terminal row) and how many punches of the batch the answer
// covered, when it says (none said: every one). A failed batch ends the phase whatever it covered.
struct [[nodiscard]] TResultadoLote {
    TResultado<void> resultado;
    std::optional<int> cubiertos;

    TResultadoLote() = default; // answered, every punch covered
    TResultadoLote(TFallo fallo) : resultado(std::move(fallo)), cubiertos(0) {}
    TResultadoLote(TResultado<void> r, std::optional<int> c) : resultado(std::move(r)), cubiertos(c) {}
};

// Sends one batch text; `ids` are its punches' ids, in the text's order.
using TEnviarLote = std::function<TResultadoLote(const std::string& lote, const std::vector<int64_t>& ids)>;

// The upload of one batch in two steps. The exchange (`TIntercambiarLote`) touches no store and, in
// the overlapped phase, runs on a thread of its own; `detener` turns true when its answer is no
// longer wanted (a stop request, an earlier batch failed). What it returns runs on the phase's
// thread: `seguir` says whether the next batch may go (the answer was usable), `guardar` stores
// the answer's verdicts and gives the batch's result.
struct TRespuestaLote {
    bool seguir = false;
    std::function<TResultadoLote()> guardar;
};
using TIntercambiarLote = std::function<TRespuestaLote(
    const std::string& lote, const std::vector<int64_t>& ids, const std::function<bool()>& detener)>;

// Batches in flight at once: 1 (the default) is one request at a time, the next one starting while
// the previous answer is stored; up to kMaximoLotesEnVuelo.
inline constexpr int kMaximoLotesEnVuelo = 4;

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
// `enviar` does each batch's whole upload on the calling thread, one batch at a time.
void EjecutarFaseEnvio(TContextoSincronizacion& ctx, int32_t idTerminal, const TEnviarLote& enviar);
// The overlapped phase: up to `enVuelo` (1 to kMaximoLotesEnVuelo) exchanges on threads of their own,
// the answers stored here in the order sent. Once a batch fails (its exchange or its commit) or a
// stop request ends the phase, the batches still in flight are abandoned unstored: their punches
// stay pending and go again, with their ids, in a later run, as after an answer that was lost.
void EjecutarFaseEnvio(TContextoSincronizacion& ctx, int32_t idTerminal,
                       const TIntercambiarLote& intercambiar, int enVuelo);

} // namespace vts
