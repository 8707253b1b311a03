// The records seen in a download: every distinct one is new once, every repeat is caught, whether
// the table was sized from the announced count or grew from nothing.
#include "driver/HuellasVistas.h"

#include <gtest/gtest.h>

#include <array>

using vts::anviz::THuellasVistas;

namespace {

// A 14-byte record made from a number, as distinct as the numbers are.
std::array<std::uint8_t, 14> Registro(std::uint32_t n) {
    std::array<std::uint8_t, 14> r{};
    for (int i = 0; i < 4; ++i)
        r[static_cast<std::size_t>(5 + i)] = static_cast<std::uint8_t>(n >> (8 * i));
    r[13] = 0x01;
    return r;
}

} // namespace

TEST(HuellasVistas, EachRecordIsNewOnceAcrossGrowth) {
    for (const std::size_t anunciados : {std::size_t{0}, std::size_t{100000}, std::size_t{4000000000}}) {
        SCOPED_TRACE(anunciados);
        THuellasVistas vistas;
        vistas.Reservar(anunciados);
        constexpr std::uint32_t kRegistros = 300000; // past the reservation's bound
        std::uint32_t nuevos = 0, repetidos = 0;
        for (std::uint32_t n = 0; n < kRegistros; ++n)
            nuevos += vistas.Insertar(Registro(n)) ? 1 : 0;
        for (std::uint32_t n = 0; n < kRegistros; n += 7)
            repetidos += vistas.Insertar(Registro(n)) ? 0 : 1;
        EXPECT_EQ(nuevos, kRegistros);
        EXPECT_EQ(repetidos, (kRegistros + 6) / 7);
    }
}
