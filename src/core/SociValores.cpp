/*
 * Turns column i of a SOCI row into a TValor according to the type SOCI reports. A null becomes an
 * empty TValor, every integer kind is widened to int64_t, a date goes through TFechaHora, and any
 * unlisted type is read as text.
 */
#include "SociValores.h"

namespace vts::soci_valores {

TValor Leer(const soci::row& fila, std::size_t i) {
    if (fila.get_indicator(i) == soci::i_null) return {};
    switch (fila.get_properties(i).get_data_type()) {
    case soci::dt_string:
        return TValor(fila.get<std::string>(i));
    case soci::dt_integer:
        return TValor(static_cast<int64_t>(fila.get<int>(i)));
    case soci::dt_long_long:
        return TValor(static_cast<int64_t>(fila.get<long long>(i)));
    case soci::dt_unsigned_long_long:
        return TValor(static_cast<int64_t>(fila.get<unsigned long long>(i)));
    case soci::dt_double:
        return TValor(fila.get<double>(i));
    case soci::dt_date:
        // Broken-down fields as the engine stored them: no time-zone step on the way.
        return TValor(TFechaHora::DeTm(fila.get<std::tm>(i)));
    default:
        return TValor(fila.get<std::string>(i));
    }
}

} // namespace vts::soci_valores
