#pragma once
// A download of attendance records in progress, handed out page by page as chunks of 40-byte
// clock records (the layout is described in AnvizAtt.h).
#include "SesionAnviz.h"
#include "protocol/RegistroAnviz.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vts::anviz {

inline constexpr std::size_t kTamRegistroReloj = 40;

void EscribirRegistroReloj(const TRegistroAnviz& registro,
                           std::span<std::uint8_t, kTamRegistroReloj> destino);

class TDescargaRegistros {
  public:
    TDescargaRegistros(std::int32_t handle, bool soloNuevos, int paginasPorTrozo = 1)
        : handle_(handle), soloNuevos_(soloNuevos), paginasPorTrozo_(std::max(1, paginasPorTrozo)) {}

    // Reads the record count (0x3C) and the first page, so that a terminal refusing the download
    // is known at once. False when either fails.
    bool Iniciar(TSesionAnviz& sesion);
    // Delivers up to `paginasPorTrozo` pages per call; `registros` receives a malloc'ed block of `cuenta` clock records
    // (null when `cuenta` is 0). Returns 0 when nothing could be delivered, 1 for the last chunk,
    // 2 when more follow. A page that fails after others of the same chunk arrived ends the download
    // with those as the last chunk. After a failure or the last chunk every further call returns 0.
    std::int32_t Progreso(TSesionAnviz& sesion, std::int32_t& total, std::int32_t& cuenta, void*& registros);

    std::int32_t Handle() const { return handle_; }
    bool SoloNuevos() const { return soloNuevos_; }
    std::uint32_t Entregados() const { return entregados_; }

  private:
    std::int32_t handle_;
    bool soloNuevos_;
    int paginasPorTrozo_;
    std::uint32_t total_ = 0;
    std::uint32_t entregados_ = 0;
    bool terminada_ = false;
    std::optional<std::vector<TRegistroAnviz>> primeraPagina_;
};

} // namespace vts::anviz
