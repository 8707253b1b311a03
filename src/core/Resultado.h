#pragma once
// The result of an operation whose failure the operator reads: a value, or the text that says why
// there is none. Failures of the machinery (the store, a programming error) stay exceptions.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace vts {

// The failure of a TResultado: the operator's text.
struct TFallo {
    std::string texto;
};

inline TFallo Fallo(std::string texto) {
    return TFallo{std::move(texto)};
}

template <typename T> class [[nodiscard]] TResultado {
  public:
    TResultado(T valor) : valor_(std::move(valor)) {}
    TResultado(TFallo fallo) : fallo_(std::move(fallo.texto)) {}

    bool Correcto() const { return valor_.has_value(); }
    explicit operator bool() const { return Correcto(); }
    // The value; reading it from a failure is a programming error.
    const T& Valor() const {
        if (!valor_) throw std::logic_error("a failed result has no value: " + fallo_);
        return *valor_;
    }
    const T& operator*() const { return Valor(); }
    const T* operator->() const { return &Valor(); }
    // The operator's text of a failure; empty on success.
    const std::string& Error() const { return fallo_; }

  private:
    std::optional<T> valor_;
    std::string fallo_;
};

// An operation that gives no value: success, or the operator's text.
template <> class [[nodiscard]] TResultado<void> {
  public:
    TResultado() = default;
    TResultado(TFallo fallo) : fallo_(std::move(fallo.texto)), correcto_(false) {}

    bool Correcto() const { return correcto_; }
    explicit operator bool() const { return Correcto(); }
    const std::string& Error() const { return fallo_; }

  private:
    std::string fallo_;
    bool correcto_ = true;
};

} // namespace vts
