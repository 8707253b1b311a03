#pragma once
// A grid model's columns as one table: the field each shows, its title and its width.
#include <QString>

#include <array>
#include <cstddef>

namespace vts {

struct TColumnaRejilla {
    const char* campo;
    const char* titulo; // the field's label, shown as it is written
    int ancho;          // pixels; 0: as wide as the contents need
};

// Lookups that answer for a column outside the table with "" and 0 rather than failing: the views
// ask about sections they may not have.
template <std::size_t N> class TColumnasRejilla {
  public:
    constexpr explicit TColumnasRejilla(const std::array<TColumnaRejilla, N>& columnas) : c_(columnas) {}
    static constexpr int Numero() { return static_cast<int>(N); }
    constexpr bool Valida(int columna) const { return columna >= 0 && columna < Numero(); }
    constexpr const char* Campo(int columna) const { return Valida(columna) ? En(columna).campo : ""; }
    constexpr int Ancho(int columna) const { return Valida(columna) ? En(columna).ancho : 0; }
    QString Titulo(int columna) const {
        return Valida(columna) ? QString::fromUtf8(En(columna).titulo) : QString();
    }

  private:
    constexpr const TColumnaRejilla& En(int columna) const { return c_[static_cast<std::size_t>(columna)]; }
    std::array<TColumnaRejilla, N> c_;
};

} // namespace vts
