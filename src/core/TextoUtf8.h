#pragma once
// UTF-8 helpers: column widths count characters, not bytes.
#include <string>

namespace vts::utf8 {

// The first `caracteres` characters of `texto` (never splits a multi-byte character).
std::string Cortar(const std::string& texto, std::size_t caracteres);
std::size_t Longitud(const std::string& texto);
std::string SinBlancosFinales(std::string texto);

} // namespace vts::utf8
