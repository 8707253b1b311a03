/*
 * Reads the variant as an integer, a real, a date-time or text, converting only where it is plain
 * and throwing std::runtime_error otherwise. Real falls back on Entero, so it shares Entero's
 * handling of null and text.
 */
#include "Valor.h"

#include <charconv>
#include <cmath>

namespace vts {

int64_t TValor::Entero() const {
    if (EsNulo()) return 0;
    if (auto p = std::get_if<int64_t>(&v_)) return *p;
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto p = std::get_if<double>(&v_)) return static_cast<int64_t>(std::trunc(*p));
    if (auto p = std::get_if<std::string>(&v_)) {
        int64_t r = 0;
        auto [fin, ec] = std::from_chars(p->data(), p->data() + p->size(), r);
        // The whole text must be the number: "12" gives 12, while "12a", " 12" and "+12" throw,
        // since from_chars takes no blanks or plus sign.
        if (ec == std::errc() && fin == p->data() + p->size()) return r;
        throw std::runtime_error("'" + *p + "' is not a valid integer value");
    }
    throw std::runtime_error("a date-time value cannot be read as an integer");
}

double TValor::Real() const {
    if (auto p = std::get_if<double>(&v_)) return *p;
    if (auto p = std::get_if<TFechaHora>(&v_)) return p->Dias();
    return static_cast<double>(Entero());
}

TFechaHora TValor::FechaHora() const {
    if (EsNulo()) return TFechaHora();
    if (auto p = std::get_if<TFechaHora>(&v_)) return *p;
    if (auto p = std::get_if<double>(&v_)) return TFechaHora(*p);
    throw std::runtime_error("value is not a date-time");
}

std::string TValor::Texto() const {
    if (EsNulo()) return {};
    if (auto p = std::get_if<int64_t>(&v_)) return std::to_string(*p);
    if (auto p = std::get_if<std::string>(&v_)) return *p;
    if (auto p = std::get_if<TFechaHora>(&v_)) return FechaHoraISO(*p);
    char buf[64];
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
    // The shortest text that reads back as the same double; if to_chars fails the result is empty.
    return std::string(buf, ec == std::errc() ? fin : buf);
}

} // namespace vts
