#include "FechaHora.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using vts::TFechaHora;

struct TCasoLiteral {
    TFechaHora valor;
    const char* sql;
};

TEST(FechaHora, LiteralSQLDropsTheFractionOfTheSecond) {
    const TCasoLiteral casos[] = {
        {TFechaHora::De(2021, 3, 5, 7, 4, 9, 999), "03/05/2021 07:04:09"},
        {TFechaHora(0.0), "12/30/1899 00:00:00"},
        {TFechaHora::De(2020, 12, 31), "12/31/2020 00:00:00"},
        {TFechaHora::De(2020, 2, 21, 8, 30, 15, 750), "02/21/2020 08:30:15"},
        {TFechaHora::De(2020, 2, 29, 23, 59, 59, 999), "02/29/2020 23:59:59"},
        {TFechaHora::De(9999, 12, 31, 23, 59, 59), "12/31/9999 23:59:59"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(vts::FechaHoraSQL(c.valor), c.sql) << c.valor.Dias();
}

TEST(FechaHora, DayZeroIsThe30thOfDecember1899) {
    EXPECT_EQ(TFechaHora::De(1899, 12, 30).Dias(), 0.0);
    EXPECT_EQ(TFechaHora::De(1900, 1, 1).Dias(), 2.0);
    EXPECT_EQ(TFechaHora::De(2020, 2, 21).Dias(), 43882.0);
    EXPECT_DOUBLE_EQ(TFechaHora::De(1899, 12, 30, 12).Dias(), 0.5);
    // Before day 0 the time of day adds to the magnitude.
    EXPECT_EQ(vts::FechaHoraISO(TFechaHora(-1.25)), "1899-12-29 06:00:00");
}

// Also on the last day the dates can name, where a day count's binary error grows to hundredths
// of a millisecond (found by fuzzing: 9999-12-31 23:59:54 read back as 23:59:53).
TEST(FechaHora, EverySecondOfADayRoundTrips) {
    for (const TFechaHora dia : {TFechaHora::De(2024, 3, 31), TFechaHora::De(9999, 12, 31)}) {
        const int numeroDia = dia.Partes().dia;
        for (int s = 0; s < 86400; ++s) {
            TFechaHora h;
            ASSERT_TRUE(TFechaHora::CodificarHora(s / 3600, s / 60 % 60, s % 60, 0, h));
            auto p = TFechaHora(dia.Dias() + h.Dias()).Partes();
            ASSERT_EQ(p.hora * 3600 + p.minuto * 60 + p.segundo, s) << vts::FechaISO(dia);
            ASSERT_EQ(p.milisegundo, 0);
            ASSERT_EQ(p.dia, numeroDia);
        }
    }
}

TEST(FechaHora, InvalidDatesAndTimesAreRefused) {
    TFechaHora f;
    EXPECT_FALSE(TFechaHora::CodificarFecha(2020, 2, 30, f));
    EXPECT_FALSE(TFechaHora::CodificarFecha(2021, 2, 29, f));
    EXPECT_TRUE(TFechaHora::CodificarFecha(2000, 2, 29, f));
    EXPECT_FALSE(TFechaHora::CodificarFecha(1900, 2, 29, f));
    EXPECT_FALSE(TFechaHora::CodificarHora(24, 0, 0, 0, f));
    EXPECT_FALSE(TFechaHora::CodificarHora(10, 60, 0, 0, f));
    EXPECT_FALSE(vts::LeerFechaHoraISO("2020-02-30", f));
    EXPECT_FALSE(vts::LeerFechaHoraISO("2020-02-21 8:30:15", f));
    ASSERT_TRUE(vts::LeerFechaHoraISO("2020-02-21 08:30:15", f));
    EXPECT_EQ(vts::FechaISO(f), "2020-02-21");
    EXPECT_EQ(vts::HoraISO(f), "08:30:15");
}

TEST(FechaHora, BrokenDownValuesCarryNoTimeZone) {
    // 02:30 does not exist in Madrid on 31 March 2024; a naive value must keep it.
    const vts::test::TZonaHoraria madrid("Europe/Madrid");
    const TFechaHora punch = TFechaHora::De(2024, 3, 31, 2, 30);
    EXPECT_EQ(TFechaHora::DeTm(punch.ATm()), punch);
}

// The offset is the local zone's at the value's own moment, not now's: winter and summer times of
// one zone differ, a zone west of UTC and one off the whole hour keep their sign and minutes.
TEST(FechaHora, ISOWithOffsetNamesTheZoneAtThatMoment) {
    struct TCaso {
        const char* tz;
        TFechaHora valor;
        const char* texto;
    };
    const TCaso casos[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", TFechaHora::De(2026, 12, 16, 0, 45, 16), "2026-12-16T00:45:16+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", TFechaHora::De(2026, 6, 16, 9, 5, 1, 999),
         "2026-06-16T09:05:01+02:00"},
        {"UTC0", TFechaHora::De(2020, 2, 29, 23, 59, 59), "2020-02-29T23:59:59+00:00"},
        {"NST3:30NDT,M3.2.0,M11.1.0", TFechaHora::De(2021, 1, 2, 3, 4, 5), "2021-01-02T03:04:05-03:30"},
        {"<+0545>-5:45", TFechaHora::De(2021, 1, 2, 3, 4, 5), "2021-01-02T03:04:05+05:45"},
    };
    for (const auto& c : casos) {
        const vts::test::TZonaHoraria zona(c.tz);
        EXPECT_EQ(vts::FechaHoraISOConZona(c.valor), c.texto) << c.tz;
    }
}
