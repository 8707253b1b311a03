#pragma once
// A nullable, typed column value and a row of them (index from 0, in column order).
#include "FechaHora.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vts {

class TValor {
  public:
    TValor() = default;
    TValor(std::nullptr_t) {}
    TValor(int v) : v_(static_cast<int64_t>(v)) {}
    TValor(int64_t v) : v_(v) {}
    TValor(double v) : v_(v) {}
    TValor(std::string v) : v_(std::move(v)) {}
    TValor(const char* v) : v_(std::string(v)) {}
    TValor(TFechaHora v) : v_(v) {}

    bool EsNulo() const { return std::holds_alternative<std::monostate>(v_); }
    bool EsEntero() const { return std::holds_alternative<int64_t>(v_); }
    bool EsTexto() const { return std::holds_alternative<std::string>(v_); }
    bool EsFechaHora() const { return std::holds_alternative<TFechaHora>(v_); }

    // Typed reads; a null reads as 0 / empty text / day 0. A value of another kind is converted
    // where that is lossless and obvious (integer text to integer), else std::runtime_error.
    int64_t Entero() const;
    double Real() const;
    TFechaHora FechaHora() const;
    // Text form: integers in decimal, texts unchanged, date-times as "yyyy-mm-dd hh:nn:ss", null empty.
    std::string Texto() const;

    friend bool operator==(const TValor&, const TValor&) = default;

  private:
    std::variant<std::monostate, int64_t, double, std::string, TFechaHora> v_;
};

using TFila = std::vector<TValor>;

} // namespace vts
