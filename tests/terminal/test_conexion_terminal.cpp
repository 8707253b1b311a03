// Connecting by a terminal row's data, the terminal number and the terminal's time texts.
#include "AjustesImplementador.h"
#include "AnvizAtt.h"
#include "BibliotecaGuionada.h"
#include "ConexionTerminal.h"
#include "EmuladorAnviz.h"
#include "driver/ConfiguracionDriver.h"

#include <gtest/gtest.h>

using namespace vts;
using vts::test::TBibliotecaGuionada;

namespace {

// Builds a terminal row with a fixed ID of 3. The defaults are type "ANVIZ" and terminal id "12",
// so an unchanged call passes terminal number 12 to the library, as the COM cases check through
// lib.numeros.
TDatosTerminal Terminal(std::string conexion, std::string direccion, std::string tipo = "ANVIZ",
                        std::string id = "12") {
    TDatosTerminal t;
    t.id = 3;
    t.tipoTerminal = std::move(tipo);
    t.idTerminal = std::move(id);
    t.tipoConexion = std::move(conexion);
    t.direccionConexion = std::move(direccion);
    return t;
}

} // namespace

// Only a whole decimal text within int32 is taken, and a leading minus is allowed. A trailing
// space, a fraction, any letter, an empty text or 2147483648 (one past the int32 maximum) all give
// 0.
TEST(NumeroTerminal, DecimalTextOrZero) {
    const std::pair<const char*, int32_t> casos[] = {
        {"12", 12}, {"0", 0}, {"-4", -4}, {"2147483647", 2147483647}, {"A1", 0},
        {"1A", 0},  {"", 0},  {"12 ", 0}, {"2147483648", 0},          {"1.5", 0},
    };
    for (const auto& [texto, numero] : casos)
        EXPECT_EQ(NumeroTerminal(texto), numero) << "'" << texto << "'";
}

// The terminal type is compared exactly, so "anviz" is refused, and so is a lowercase connection
// type "ip". Each refused row yields an empty text and makes no library call, so an unsupported
// row is skipped rather than reported as an error.
TEST(ConectarTerminal, OnlyTheExactAnvizTypeAndAKnownConnectionTypeCallTheLibrary) {
    const TDatosTerminal casos[] = {
        Terminal("IP", "10.0.0.1", "anviz"), Terminal("IP", "10.0.0.1", ""),
        Terminal("IP", "10.0.0.1", "ZK"),    Terminal("", "10.0.0.1"),
        Terminal("ip", "10.0.0.1"),          Terminal("TCP", "10.0.0.1"),
    };
    for (const auto& t : casos) {
        TBibliotecaGuionada lib;
        EXPECT_EQ(ConectarTerminal(t, lib), "") << t.tipoTerminal << "/" << t.tipoConexion;
        EXPECT_TRUE(lib.llamadas.empty()) << t.tipoTerminal << "/" << t.tipoConexion;
    }
}

// Only the character at index 3 is read. "COM10" yields 1 from its '1', not 10. A missing or
// non-digit character falls back to 1, as with "COMX" or "". Any prefix works: "abc7" gives 7.
TEST(ConectarTerminal, ComPortIsTheFourthCharacterAsADigit) {
    const std::pair<const char*, int32_t> casos[] = {
        {"COM8", 8}, {"COM3", 3}, {"COM", 1}, {"", 1}, {"COM10", 1}, {"COMX", 1}, {"abc7", 7}, {"COM0", 0},
    };
    for (const auto& [direccion, puerto] : casos) {
        TBibliotecaGuionada lib;
        EXPECT_EQ(ConectarTerminal(Terminal("COM", direccion), lib), "");
        ASSERT_EQ(lib.puertos.size(), 1u);
        EXPECT_EQ(lib.puertos[0], puerto) << direccion;
        EXPECT_EQ(lib.numeros[0], 12);
    }
    // RegisterSno answering 0 is a failure, and the message names the address as typed.
    TBibliotecaGuionada falla;
    falla.registroSno = 0;
    EXPECT_EQ(ConectarTerminal(Terminal("COM", "COM3"), falla), "ERROR AL CONECTAR POR EL PUERTO COM3");
}

// A device path is handed whole to RegisterSerial instead of RegisterSno. Its failure reuses
// registroSno, because the scripted RegisterSerial answers with it. The optional third argument
// receives the library's own error text from GetLastError.
TEST(ConectarTerminal, ADevicePathOpensThatDevice) {
    TBibliotecaGuionada lib;
    EXPECT_EQ(ConectarTerminal(Terminal("COM", "/dev/ttyUSB3"), lib), "");
    EXPECT_EQ(lib.Principales(), std::vector<std::string>{"RegisterSerial"});
    EXPECT_EQ(lib.direcciones, std::vector<std::string>{"/dev/ttyUSB3"});
    TBibliotecaGuionada falla;
    falla.registroSno = 0;
    falla.textoError = "permission denied on serial device /dev/ttyUSB3";
    std::string causa;
    EXPECT_EQ(ConectarTerminal(Terminal("COM", "/dev/ttyUSB3"), falla, &causa),
              "ERROR AL CONECTAR POR EL PUERTO /dev/ttyUSB3");
    EXPECT_EQ(causa, falla.textoError);
}

TEST(ConectarTerminal, TheCredentialGoesWithEveryConnectionAndARefusalHasItsOwnText) {
    TBibliotecaGuionada lib;
    TDatosTerminal t = Terminal("IP", "10.1.2.3");
    // The credential reaches the library through SetCommPassword before connecting.
    t.credencial = {"admin", "1234"};
    EXPECT_EQ(ConectarTerminal(t, lib), "");
    EXPECT_EQ(lib.usuarioClave, "admin");
    EXPECT_EQ(lib.clave, "1234");
    // No password: none carried over from the previous terminal.
    EXPECT_EQ(ConectarTerminal(Terminal("IP", "10.1.2.4"), lib), "");
    EXPECT_EQ(lib.clave, "");

    // A register result of -1 together with the identification error yields the fixed refusal text
    // instead of the IP message.
    TBibliotecaGuionada rechazo;
    rechazo.registroNet = -1;
    rechazo.ultimoError = CKT_ERROR_IDENTIFICACION;
    EXPECT_EQ(ConectarTerminal(t, rechazo), kClaveComunicacionRechazada);
    // Other causes follow the fixed text in the operator's words; a cause the library does not name
    // adds nothing.
    rechazo.ultimoError = CKT_ERROR_CONEXION_RECHAZADA;
    EXPECT_EQ(ConectarTerminal(t, rechazo), "ERROR AL CONECTAR A LA IP 10.1.2.3 (conexión rechazada)");
    rechazo.ultimoError = CKT_ERROR_TIEMPO_CONEXION;
    EXPECT_EQ(ConectarTerminal(t, rechazo), "ERROR AL CONECTAR A LA IP 10.1.2.3 (tiempo de espera agotado)");
    rechazo.ultimoError = CKT_ERROR_OTRO;
    EXPECT_EQ(ConectarTerminal(t, rechazo), "ERROR AL CONECTAR A LA IP 10.1.2.3");
}

// The same result is scripted for RegisterNet and RegisterUSB, so each case exercises only the
// call its connection type makes. For IP, -1 and 0 give different texts, while 5 and 1 both
// connect. For USB, 0 fails, while 1 and -1 both connect.
TEST(ConectarTerminal, NetworkAndUsbResults) {
    struct TCaso {
        const char* conexion;
        int32_t resultado;
        const char* error;
    };
    const TCaso casos[] = {
        {"IP", -1, "ERROR AL CONECTAR A LA IP 10.1.2.3"},
        {"IP", 0, "ERROR AL CONECTAR A LA IP 10.1.2.3. PUEDE HABER OTROS PROGRAMAS USANDO EL PUERTO 5010"},
        {"IP", 5, ""},
        {"IP", 1, ""},
        {"USB", 0, "ERROR AL CONECTAR POR USB"},
        {"USB", 1, ""},
        {"USB", -1, ""},
    };
    for (const auto& c : casos) {
        TBibliotecaGuionada lib;
        lib.registroNet = lib.registroUSB = c.resultado;
        EXPECT_EQ(ConectarTerminal(Terminal(c.conexion, "10.1.2.3", "ANVIZ", "A1"), lib), c.error)
            << c.conexion << " " << c.resultado;
        EXPECT_EQ(lib.numeros, std::vector<int32_t>{0}); // "A1" is no number
    }
    TBibliotecaGuionada lib;
    // An address with a port after the colon is passed to RegisterNet unchanged.
    EXPECT_EQ(ConectarTerminal(Terminal("IP", "10.1.2.3:5011"), lib), "");
    EXPECT_EQ(lib.direcciones, std::vector<std::string>{"10.1.2.3:5011"});
}

TEST(FechaHoraTerminal, ReadsEachPartOnItsOwnAndZeroesWhatCannotBeRead) {
    const TFechaHora d21 = TFechaHora::De(2020, 2, 21);
    // 1899-12-30 is the day a zero date part stands for, so hora10 is "date unreadable, time
    // 10:00".
    const TFechaHora hora10 = TFechaHora::De(1899, 12, 30, 10);
    // Date and time are parsed separately, so a bad day keeps the time and a bad time keeps the
    // date at midnight. The character between the two is not checked, which lets a 'T' through.
    const std::pair<const char*, TFechaHora> casos[] = {
        {"2020-02-21 08:30:15", TFechaHora::De(2020, 2, 21, 8, 30, 15)},
        {"2020/02/21 08:30:15", TFechaHora::De(2020, 2, 21, 8, 30, 15)},
        {"2024-02-29 23:59:59", TFechaHora::De(2024, 2, 29, 23, 59, 59)},
        {"2020-02-30 10:00:00", hora10}, // no such day: the date part alone is 0
        {"2020-02-21 08:30", d21},       // no seconds: the time part is 0
        {"2020-02-21 24:00:00", d21},    // hour over 23
        {"2020-02-21 08:60:00", d21},    // minute over 59
        {"2020-02-21", d21},             // no time at all
        {"2020-02-21T08:30:15", TFechaHora::De(2020, 2, 21, 8, 30, 15)}, // the ninth character is skipped
        {"", TFechaHora()},
        {"garbage", TFechaHora()},
        {"20x0-02-21 10:00:00", hora10},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(FechaHoraISO(FechaHoraTerminal(texto)), FechaHoraISO(esperado)) << "'" << texto << "'";
    // Milliseconds are always zero, because the text carries none.
    EXPECT_EQ(FechaHoraTerminal("2020-02-21 08:30:15").Partes().milisegundo, 0);
}

// ConfigurarDriver copies the implementer's settings into the global driver configuration read by
// anviz::ConfiguracionActual. A COM entry left unset keeps its default, as index 0 shows with
// /dev/ttyS0.
TEST(ConfigurarDriver, TakesTheImplementersDevicePathsAndTimeOuts) {
    TAjustesImplementador a;
    a.puertosCOM[2] = "/dev/pts/99";
    a.puertoUSB = "/dev/ttyACM3";
    a.baudiosSerie = 19200;
    a.msConexionTerminal = 1234;
    a.msRespuestaTerminal = 567;
    ConfigurarDriver(a);
    const auto c = anviz::ConfiguracionActual();
    EXPECT_EQ(c.puertosCOM[2], "/dev/pts/99");
    EXPECT_EQ(c.puertosCOM[0], "/dev/ttyS0");
    EXPECT_EQ(c.puertoUSB, "/dev/ttyACM3");
    EXPECT_EQ(c.baudios, 19200);
    EXPECT_EQ(c.msConexion, 1234);
    EXPECT_EQ(c.msRespuesta, 567);
}

// This case uses the real driver and an emulator listening on a loopback port with device number
// 12. Terminal id "12" matches it and GetDeviceInfo answers 1. With "13", the emulator does not
// answer as that terminal, and the message says so. Disconnect runs after each attempt.
TEST(ConectarTerminal, RealDriverAgainstTheEmulator) {
    TAjustesImplementador a;
    a.msConexionTerminal = 1000;
    a.msRespuestaTerminal = 500;
    ConfigurarDriver(a);
    anviz::TOpcionesEmulador o;
    o.idDispositivo = 12;
    anviz::TEmuladorEnHilo emulador(o);
    const std::string direccion = "127.0.0.1:" + std::to_string(emulador->Puerto());
    EXPECT_EQ(ConectarTerminal(Terminal("IP", direccion)), "");
    EXPECT_EQ(BibliotecaAnviz().GetDeviceInfo(12, nullptr), 1);
    BibliotecaAnviz().Disconnect();
    // A terminal with another number does not answer as this one.
    EXPECT_EQ(ConectarTerminal(Terminal("IP", direccion, "ANVIZ", "13")),
              "ERROR AL CONECTAR A LA IP " + direccion + " (el terminal no responde)");
    BibliotecaAnviz().Disconnect();
}
