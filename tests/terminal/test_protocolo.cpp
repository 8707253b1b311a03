// CRC, frames, the incremental frame reader and the 14-byte record.
#include "protocol/Crc16.h"
#include "protocol/RegistroAnviz.h"
#include "protocol/Trama.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace vts::anviz;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Turns space-separated hex pairs into bytes, so "A5 0F" gives {0xA5, 0x0F}; a token that is not
// hex makes std::stoul throw.
TBytes Hex(const std::string& texto) {
    TBytes b;
    std::istringstream in(texto);
    std::string par;
    while (in >> par)
        b.push_back(static_cast<std::uint8_t>(std::stoul(par, nullptr, 16)));
    return b;
}

// Takes every event the reader can produce now; the bytes of an unfinished frame stay inside it
// until the next Agregar completes them.
std::vector<TEventoLectura> LeerTodo(TLectorTramas& lector) {
    std::vector<TEventoLectura> eventos;
    while (auto e = lector.Siguiente())
        eventos.push_back(std::move(*e));
    return eventos;
}

} // namespace

TEST(Crc16, CoincideConLasTramasCapturadas) {
    struct TCaso {
        const char* trama;
        const char* crc;
    };
    const TCaso casos[] = {
        {"A5 00 00 00 05 38 00 00", "C4 B8"},
        {"A5 00 00 00 05 40 00 02 01 19", "FA FA"},
        {"A5 00 00 00 06 3C 00 00", "68 FE"},
        {"A5 00 00 00 05 3C 00 00", "A5 DB"},
        {"A5 00 00 00 05 33 00 0F FF FF FF FF 01 FF FF FF FF FF FF FF FF FF FF", "4E 37"},
        {"A5 00 00 00 01 32 00 00", "52 B9"},
        {"A5 00 00 00 01 B2 00 00 0F 01 80 00 01 01 01 00 05 00 00 64 00 00 05 00", "3A A7"},
        {"A5 00 00 00 01 38 00 00", "28 CA"},
        {"A5 00 00 00 01 B8 00 00 06 0E 07 0F 0C 10 1C", "71 38"},
        {"A5 00 00 00 01 40 00 02 00 19", "8E F3"},
        {"A5 00 00 00 01 C0 01 00 00", "AF 65"},
        {"A5 00 00 00 01 3C 00 00", "49 A9"},
        {"A5 00 00 00 01 48 00 00", "F0 4A"},
        {"A5 00 00 00 01 30 00 00", "EA 0C"},
    };
    // For each captured frame the CRC covers every byte before it, and the frame carries the low
    // byte first, then the high byte.
    for (const auto& c : casos) {
        const TBytes trama = Hex(c.trama), crc = Hex(c.crc);
        const std::uint16_t valor = Crc16(trama);
        EXPECT_EQ(crc[0], valor & 0xFF) << c.trama;
        EXPECT_EQ(crc[1], valor >> 8) << c.trama;
        TBytes completa = trama;
        completa.insert(completa.end(), crc.begin(), crc.end());
        // The CRC of a frame with its own CRC appended is 0, so a whole frame can be checked in
        // one pass.
        EXPECT_EQ(0, Crc16(completa)) << "residue of " << c.trama;
    }
    const std::string check = "123456789";
    // The nine-digit check string pins the CRC's parameters apart from any frame, so a variant
    // that happened to match the captures would still fail here.
    EXPECT_EQ(0x6F91, Crc16({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}));
}

// Command frames are A5, the four-byte unit id high byte first, the command, a two-byte length and
// the data, then the CRC; answers put a RET byte before the length.
TEST(Tramas, SeConstruyenByteAByteComoLasDeReferencia) {
    EXPECT_EQ(Hex("A5 00 00 00 01 30 00 00 EA 0C"), ConstruirComando(1, kCmdInfoBasica));
    // Unit 0 is written as four zero bytes, with the CRC following as usual.
    EXPECT_EQ(Hex("A5 00 00 00 00 3C 00 00 F2 B5"), ConstruirComando(0, kCmdRecuentos));
    EXPECT_EQ(Hex("A5 00 00 00 01 40 00 02 02 19 3E C0"), ConstruirComando(1, kCmdRegistros, Hex("02 19")));
    EXPECT_EQ(Hex("A5 00 00 00 01 40 00 02 10 19 1F 66"), ConstruirComando(1, kCmdRegistros, Hex("10 19")));
    EXPECT_EQ(Hex("A5 00 00 00 01 4E 00 04 02 00 00 0A D6 E1"),
              ConstruirComando(1, kCmdBorrarRegistros, Hex("02 00 00 0A")));
    // An answer code is the command with its top bit set: 0x40 gives 0xC0, and 0x4E gives 0xCE.
    EXPECT_EQ(Hex("A5 00 00 00 01 C0 01 00 00 AF 65"), ConstruirRespuesta(1, kCmdRegistros, kRetFallo));
    EXPECT_EQ(Hex("A5 00 00 00 01 CE 00 00 03 00 00 19 7A 74"),
              ConstruirRespuesta(1, kCmdBorrarRegistros, kRetCorrecto, Hex("00 00 19")));
    // The rule holds for 0x7F too, giving 0xFF, with no data and RET 0.
    EXPECT_EQ(Hex("A5 00 00 00 01 FF 00 00 00 78 C1"), ConstruirRespuesta(1, 0x7F, kRetCorrecto));
}

// One 0xC0 answer with one record (user 1, raw time 0x326FDB81, backup 2, type 0x80).
const char* const kPaginaUnRegistro =
    "A5 00 00 00 01 C0 00 00 0F 01 00 00 00 00 01 32 6F DB 81 02 80 00 00 00 2C 8F";

TEST(LectorTramas, CompletaUnaRespuestaLlegadaByteAByte) {
    const TBytes trama = Hex(kPaginaUnRegistro);
    TLectorTramas lector;
    // Every byte but the last must leave the reader waiting, so a frame is never reported from its
    // header or a partial CRC.
    for (std::size_t i = 0; i + 1 < trama.size(); ++i) {
        lector.Agregar({&trama[i], 1});
        ASSERT_FALSE(lector.Siguiente().has_value()) << "frame reported after " << i + 1 << " bytes";
    }
    lector.Agregar({&trama.back(), 1});
    const auto evento = lector.Siguiente();
    ASSERT_TRUE(evento.has_value());
    EXPECT_EQ(EEventoLectura::Trama, evento->tipo);
    EXPECT_EQ(EValidacion::Valida, ValidarRespuesta(evento->trama, 1, kCmdRegistros));
    // The 15 data bytes are the count byte plus one 14-byte record.
    EXPECT_EQ(15u, evento->trama.datos.size());
    // Nothing stays buffered once the frame is taken.
    EXPECT_EQ(0u, lector.Pendientes());
}

TEST(LectorTramas, SeResincronizaTrasRuidoConA5YTramasCortadas) {
    // Noise with stray 0xA5 and a frame cut short, then a frame whose own CRC holds 0xA5, then a
    // terminal-initiated ping (command format, no RET byte).
    TBytes flujo = Hex("00 A5 13 A5 A5 00 00 00 01 C0 00 00 0F 01 00");
    const TBytes cuenta = Hex("A5 00 00 00 05 3C 00 00 A5 DB");
    const TBytes ping = Hex("A5 00 00 00 01 7F 00 00 5B 40");
    flujo.insert(flujo.end(), cuenta.begin(), cuenta.end());
    flujo.insert(flujo.end(), ping.begin(), ping.end());

    // The argument bounds the DATA length the reader accepts, as the LongitudExcesiva case below
    // shows.
    TLectorTramas lector(400);
    lector.Agregar(flujo);
    std::vector<TTrama> tramas;
    // Noise and the cut frame may give error events; only whole frames are kept.
    for (auto& e : LeerTodo(lector))
        if (e.tipo == EEventoLectura::Trama) tramas.push_back(e.trama);
    ASSERT_EQ(2u, tramas.size());
    EXPECT_EQ(5u, tramas[0].dispositivo);
    EXPECT_EQ(kCmdRecuentos, tramas[0].codigo);
    // Frames that the terminal sends in command format come out too, marked as not answers.
    EXPECT_FALSE(tramas[0].esRespuesta);
    EXPECT_EQ(0x7F, tramas[1].codigo);
    EXPECT_FALSE(tramas[1].esRespuesta);
}

TEST(LectorTramas, RechazaLasRespuestasQueNoSonLaEsperada) {
    struct TCaso {
        const char* nombre;
        TBytes bytes;
        EEventoLectura evento;
        EValidacion validacion; // only for complete frames
    };
    TBytes crcMal = Hex(kPaginaUnRegistro);
    // Flipping one bit of the last CRC byte is enough to cause a CRC error.
    crcMal.back() ^= 0x01;
    // Only "buena" passes; the others fail on the id, on the answer code (a command frame with the
    // same code included), on a nonzero RET, or never become frames at all.
    const TCaso casos[] = {
        {"buena", Hex(kPaginaUnRegistro), EEventoLectura::Trama, EValidacion::Valida},
        {"crc", crcMal, EEventoLectura::CrcErroneo, {}},
        {"otro id", ConstruirRespuesta(2, kCmdRegistros, 0, Hex("00")), EEventoLectura::Trama,
         EValidacion::OtroDispositivo},
        {"otro ack", ConstruirRespuesta(1, kCmdRecuentos, 0, Hex("00")), EEventoLectura::Trama,
         EValidacion::OtroCodigo},
        {"formato comando", ConstruirComando(1, kCmdRegistros, Hex("00")), EEventoLectura::Trama,
         EValidacion::OtroCodigo},
        {"ret error", Hex("A5 00 00 00 01 C0 01 00 00 AF 65"), EEventoLectura::Trama,
         EValidacion::ErrorTerminal},
        // LEN 0xFFFF is refused from the header alone, without waiting for 64 KiB.
        {"len absurda", Hex("A5 00 00 00 01 C0 00 FF FF 01"), EEventoLectura::LongitudExcesiva, {}},
    };
    for (const auto& c : casos) {
        // Sized for the largest page: one count byte and 25 records.
        TLectorTramas lector(1 + 25 * kTamRegistroAnviz);
        lector.Agregar(c.bytes);
        // Each case gives its event from a single Agregar, with no further bytes needed.
        const auto evento = lector.Siguiente();
        ASSERT_TRUE(evento.has_value()) << c.nombre;
        EXPECT_EQ(c.evento, evento->tipo) << c.nombre;
        // Error events still carry the parsed header, so the test checks that it names unit 1 and
        // the awaited code.
        if (c.evento == EEventoLectura::Trama)
            EXPECT_EQ(c.validacion, ValidarRespuesta(evento->trama, 1, kCmdRegistros)) << c.nombre;
        else
            EXPECT_TRUE(EsCabeceraDeRespuesta(evento->trama, 1, kCmdRegistros)) << c.nombre;
    }
    // Broadcast id 0 takes any terminal's answer.
    EXPECT_EQ(EValidacion::Valida, ValidarRespuesta({7, 0xC0, true, 0, {}}, 0, kCmdRegistros));
}

TEST(LectorTramas, RecuperaCadaTramaEntreBasuraAleatoriaEnLecturasTroceadas) {
    // A fixed seed feeds the same 200 streams on every run, so a failing round can be replayed.
    std::mt19937 azar(12345);
    for (int ronda = 0; ronda < 200; ++ronda) {
        TBytes flujo;
        std::vector<TBytes> esperadas;
        for (int i = 0; i < 5; ++i) {
            TBytes basura(azar() % 60);
            for (auto& b : basura)
                b = static_cast<std::uint8_t>(azar() % 3 == 0 ? kStx : azar());
            flujo.insert(flujo.end(), basura.begin(), basura.end());
            TBytes datos(azar() % 40);
            for (auto& b : datos)
                b = static_cast<std::uint8_t>(azar());
            esperadas.push_back(datos);
            // Each real frame holds 0 to 39 random data bytes, under the reader's 64-byte bound.
            const TBytes trama = ConstruirRespuesta(1, kCmdRegistros, 0, datos);
            flujo.insert(flujo.end(), trama.begin(), trama.end());
        }
        TLectorTramas lector(64);
        std::vector<TBytes> leidas;
        for (std::size_t pos = 0; pos < flujo.size();) {
            // Chunks of 1 to 17 bytes, the last cut to what remains, split frames at arbitrary
            // points.
            const std::size_t trozo = std::min<std::size_t>(1 + azar() % 17, flujo.size() - pos);
            lector.Agregar({flujo.data() + pos, trozo});
            pos += trozo;
            // Draining after every chunk collects each frame as soon as it is complete; the header
            // check keeps only answers from unit 1 to kCmdRegistros.
            for (auto& e : LeerTodo(lector))
                if (e.tipo == EEventoLectura::Trama && EsCabeceraDeRespuesta(e.trama, 1, kCmdRegistros))
                    leidas.push_back(e.trama.datos);
        }
        // Noise may open a candidate that overlaps a real frame; it fails its CRC or never
        // completes, and either way the real frame behind it must still come out.
        ASSERT_EQ(esperadas, leidas) << "round " << ronda;
    }
}

TEST(RegistroAnviz, DecodificaLos14Bytes) {
    struct TCaso {
        const char* bytes;
        std::uint64_t usuario;
        const char* hora;
        int estado;
        bool puerta;
        std::uint32_t trabajo;
        std::uint8_t copia;
    };
    // The first five bytes hold the user, high byte first: 01 00 00 00 02 decodes to 0x0100000002.
    const TCaso casos[] = {
        {"00 00 00 00 01 32 6F DB 81 02 80 00 00 00", 1, "2026-10-25 21:11:29", 0, true, 0, 2},
        {"00 FF FF FF FF 00 00 00 00 00 00 00 00 00", 4294967295ULL, "2000-01-02 00:00:00", 0, false, 0, 0},
        {"FF FF FF FF FF FF FF FF FF 03 8F 12 34 56", 0xFFFFFFFFFFULL, "2136-02-08 06:28:15", 15, true,
         0x123456, 3},
        {"01 00 00 00 02 08 6E 84 FF 01 01 00 00 07", 0x0100000002ULL, "2004-06-26 06:38:55", 1, false, 7, 1},
        // The verification byte is a bit mask (card; password and card; a finger index above): raw.
        {"00 00 00 00 05 32 6F DB 81 08 00 00 00 00", 5, "2026-10-25 21:11:29", 0, false, 0, 0x08},
        {"00 00 00 00 05 32 6F DB 81 4C 00 00 00 00", 5, "2026-10-25 21:11:29", 0, false, 0, 0x4C},
    };
    for (const auto& c : casos) {
        const TBytes b = Hex(c.bytes);
        const TRegistroAnviz r =
            DecodificarRegistro(std::span<const std::uint8_t, kTamRegistroAnviz>(b.data(), 14));
        EXPECT_EQ(c.usuario, r.codigoUsuario) << c.bytes;
        EXPECT_EQ(c.hora, TextoFecha(r.Fecha())) << c.bytes;
        EXPECT_EQ(c.estado, r.Estado()) << c.bytes;
        EXPECT_EQ(c.puerta, r.Puerta()) << c.bytes;
        EXPECT_EQ(c.trabajo, r.codigoTrabajo) << c.bytes;
        EXPECT_EQ(c.copia, r.copia) << c.bytes;
        // Encoding the decoded record must give back the same 14 bytes, so no field is lost or
        // normalised on the way.
        const auto codificado = CodificarRegistro(r);
        EXPECT_EQ(b, TBytes(codificado.begin(), codificado.end())) << c.bytes;
    }
}

TEST(RegistroAnviz, ElCalendarioEsAritmeticaPura) {
    // Leap days, century rules and the day after the epoch, both ways.
    const std::pair<const char*, std::uint32_t> casos[] = {
        {"2000-01-02 00:00:00", 0},
        {"2000-01-03 00:00:01", 86401},
        {"2000-02-29 12:00:00", 58 * 86400 + 43200},
        {"2001-01-01 00:00:00", 365 * 86400},
        {"2024-02-29 23:59:59", 762479999},
        {"2100-03-01 00:00:00", 3160771200u},
    };
    // Each case runs both ways; 2000-01-02 is second 0, so 2001-01-01 is 365 days on, since leap
    // year 2000 has one day before it, and 2000-02-29 at noon is 29 days of January plus 29 of
    // February, 58 days, plus 43200 seconds.
    for (const auto& [texto, segundos] : casos) {
        const auto fecha = LeerTextoFecha(texto);
        ASSERT_TRUE(fecha.has_value()) << texto;
        EXPECT_EQ(segundos, SegundosAnvizDeFecha(*fecha)) << texto;
        EXPECT_EQ(texto, TextoFecha(FechaDeSegundosAnviz(segundos))) << texto;
    }
    // 29 February is refused in 2001, and in 2100 as a century year not divisible by 400; signs,
    // doubled spaces, slashes and missing seconds are refused too.
    for (const char* malo : {"2001-02-29 00:00:00", "2100-02-29 00:00:00", "2020-13-01 00:00:00",
                             "2020-01-01 24:00:00", "2020-01-01 10:00", "2020/01/01 10:00:00", "",
                             "2220-02-29 -0:20:00", "2020-01-01 +1:00:00", "2020-01-01  1:00:00"})
        EXPECT_FALSE(LeerTextoFecha(malo).has_value()) << malo;
    // 1 January 2000 lies before second 0, so it has no seconds value.
    EXPECT_FALSE(SegundosAnvizDeFecha({2000, 1, 1, 23, 59, 59}).has_value()); // before the epoch
}
