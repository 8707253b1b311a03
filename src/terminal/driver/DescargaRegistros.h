#pragma once
// A download of attendance records in progress, handed out page by page as chunks of 40-byte
// clock records (the layout is described in AnvizAtt.h), and what the download looked like: complete,
// cut short, anomalous or in a record format this driver cannot read.
#include "AnvizAtt.h"
#include "ComandosAnviz.h"
#include "HuellasVistas.h"
#include "SesionAnviz.h"
#include "protocol/RegistroAnviz.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vts::anviz {

inline constexpr std::size_t kTamRegistroReloj = CKT_TAM_REGISTRO_RELOJ;

void EscribirRegistroReloj(const TRegistroAnviz& registro,
                           std::span<std::uint8_t, kTamRegistroReloj> destino);

enum class EEstadoDescarga {
    EnCurso,
    Completa,
    Incompleta, // a page failed (twice when damaged) or did not add up, the link dropped, or the
                // terminal ended (short page, RET 0x01) before the count it announced
    Anomala,    // the terminal delivered records it should not have: see EAnomalia
    Formato,    // records of an unsupported size; nothing of that page was delivered
};

enum class EAnomalia {
    Ninguna,
    RegistroRepetido, // one record delivered twice
    MasQueAnunciados, // full pages still coming far past the record count announced
    PaginaRepetida,   // a page equal to the previous one
};

class TDescargaRegistros {
  public:
    TDescargaRegistros(std::int32_t handle, bool soloNuevos, int paginasPorTrozo = 1)
        : handle_(handle), soloNuevos_(soloNuevos), paginasPorTrozo_(std::max(1, paginasPorTrozo)) {}

    // Reads the record count (0x3C) and the first page, so that a terminal refusing the download is
    // known at once. False when either fails (a page of a count of 0 may fail: an empty download).
    // Pages are then read up to the count and on past it until the terminal's end, so that records
    // the count left out are delivered too; an end before the count makes the download Incompleta.
    bool Iniciar(TSesionAnviz& sesion);
    // Delivers up to `paginasPorTrozo` pages per call; `registros` receives a malloc'ed block of
    // `cuenta` clock records (null when `cuenta` is 0). Returns 0 when nothing could be delivered, 1
    // for the last chunk, 2 when more follow. A page that fails after others of the same chunk
    // arrived ends the download with those as the last chunk. After a failure or the last chunk
    // every further call returns 0.
    std::int32_t Progreso(TSesionAnviz& sesion, std::int32_t& total, std::int32_t& cuenta, void*& registros);

    std::int32_t Handle() const { return handle_; }
    bool SoloNuevos() const { return soloNuevos_; }
    std::uint32_t Entregados() const { return entregados_; }
    std::uint32_t Total() const { return total_; }
    // Anomala wins over the others once seen: what was delivered cannot be trusted to be the first
    // N new records.
    EEstadoDescarga Estado() const;
    EAnomalia Anomalia() const { return anomalia_; }
    std::size_t TamRegistro() const { return tamRegistro_; }

  private:
    // Notes an anomaly in one page against what came before.
    void Revisar(const TPaginaRegistros& pagina);
    void Fallo(EResultadoComando r, std::size_t tamRegistro);
    // How many records past the announced count are taken as records the count left out.
    std::uint64_t SinAnunciarMaximos() const;
    static constexpr std::uint64_t kSinAnunciarMinimos = 1000;

    std::int32_t handle_;
    bool soloNuevos_;
    int paginasPorTrozo_;
    std::uint32_t total_ = 0;
    std::uint32_t entregados_ = 0;
    bool terminada_ = false;
    EEstadoDescarga fin_ = EEstadoDescarga::EnCurso;
    EAnomalia anomalia_ = EAnomalia::Ninguna;
    std::size_t tamRegistro_ = kTamRegistroAnviz;
    std::optional<std::vector<TRegistroAnviz>> primeraPagina_;
    bool primeraPaginaFinal_ = false; // the first page was the terminal's end of data
    std::vector<std::uint8_t> paginaAnterior_;
    THuellasVistas vistos_;
};

} // namespace vts::anviz
