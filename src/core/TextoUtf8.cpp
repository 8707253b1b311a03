/*
 * Counts and cuts UTF-8 text by characters: each byte that is not a continuation byte (10xxxxxx)
 * starts one character, so no count or cut falls inside a multi-byte sequence.
 */
#include "TextoUtf8.h"

namespace vts::utf8 {
namespace {
bool EsContinuacion(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

std::string Cortar(const std::string& texto, std::size_t caracteres) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (EsContinuacion(static_cast<unsigned char>(texto[i]))) continue;
        // Cuts just before the lead byte of character number caracteres+1. For "año" and 2, the
        // 'o' at byte 3 is the third lead byte, so the result is "añ". Shorter text comes back
        // whole.
        if (n++ == caracteres) return texto.substr(0, i);
    }
    return texto;
}

std::size_t Longitud(const std::string& texto) {
    std::size_t n = 0;
    for (unsigned char c : texto)
        n += !EsContinuacion(c);
    return n;
}

std::string SinBlancosFinales(std::string texto) {
    // Only spaces are removed; tabs and other blanks stay.
    while (!texto.empty() && texto.back() == ' ')
        texto.pop_back();
    return texto;
}

} // namespace vts::utf8
