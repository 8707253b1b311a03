#pragma once
// The records a download has delivered so far, as 64-bit fingerprints in one open-addressed table:
// about 16 bytes a record where a tree of the records took some 64, so a long download's memory
// stays flat. Two different records share a fingerprint with odds near n² / 2^65 (1 in 10^9 at
// 200,000 records); the only effect would be a repeated-record anomaly reported by mistake.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vts::anviz {

class THuellasVistas {
  public:
    // Room for `registros` at once (up to a bound: the count comes from the terminal), so a
    // download of the size announced never copies the table while it grows.
    void Reservar(std::size_t registros) {
        std::size_t tam = 1024;
        while (tam * 3 < std::min(registros, kReservaMaxima) * 4)
            tam *= 2;
        if (tam > tabla_.size()) Redimensionar(tam);
    }
    // True when the bytes were not seen before (and are now).
    bool Insertar(std::span<const std::uint8_t> bytes) {
        if ((cuenta_ + 1) * 4 > tabla_.size() * 3) Redimensionar(tabla_.empty() ? 1024 : tabla_.size() * 2);
        if (!Poner(tabla_, Huella(bytes))) return false;
        ++cuenta_;
        return true;
    }

  private:
    // FNV-1a, never 0 (0 marks an empty slot).
    static std::uint64_t Huella(std::span<const std::uint8_t> bytes) {
        std::uint64_t h = 14695981039346656037ull;
        for (std::uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
        return h ? h : 1;
    }
    static bool Poner(std::vector<std::uint64_t>& tabla, std::uint64_t h) {
        const std::size_t mascara = tabla.size() - 1;
        for (std::size_t i = (h ^ (h >> 29)) & mascara;; i = (i + 1) & mascara) {
            if (tabla[i] == h) return false;
            if (tabla[i] == 0) {
                tabla[i] = h;
                return true;
            }
        }
    }
    static constexpr std::size_t kReservaMaxima = 196608; // a table of 2 MB
    void Redimensionar(std::size_t tam) {
        std::vector<std::uint64_t> nueva(tam, 0);
        for (std::uint64_t h : tabla_)
            if (h) Poner(nueva, h);
        tabla_.swap(nueva);
    }
    std::vector<std::uint64_t> tabla_;
    std::size_t cuenta_ = 0;
};

} // namespace vts::anviz
