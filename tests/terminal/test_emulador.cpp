// The emulated terminal: its command state machine, its record files and the program itself.
#include "AnvizAtt.h"
#include "AtencionComandos.h"
#include "EmuladorAnviz.h"
#include "Proceso.h"
#include "TestSupport.h"
#include "driver/ConfiguracionDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

using namespace vts::anviz;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Each test starts from a store that SetUp fills with six records and an attention object that
// answers as unit 1, so tests steer the emulator by changing fallos_ between requests.
class AtencionComandos : public ::testing::Test {
  protected:
    // Sends one command frame and returns the answer frame, parsed (nullopt when there is none).
    std::optional<TTrama> Pedir(std::uint8_t comando, TBytes datos = {}, std::uint32_t id = 1) {
        // The request is built and parsed by the same frame code the answers use, so a badly built
        // command fails the expectation below.
        TLectorTramas lector;
        lector.Agregar(ConstruirComando(id, comando, datos));
        const auto peticion = lector.Siguiente();
        EXPECT_TRUE(peticion && peticion->tipo == EEventoLectura::Trama);
        const TAccion accion = atencion_.Atender(peticion->trama);
        // An empty answer means the emulator stayed silent, as it does for another unit's id or,
        // with no password set, for an identification.
        if (accion.respuesta.empty()) return std::nullopt;
        lector.Agregar(accion.respuesta);
        const auto respuesta = lector.Siguiente();
        EXPECT_TRUE(respuesta && respuesta->tipo == EEventoLectura::Trama);
        return respuesta->trama;
    }
    // Byte 0 of a download page holds its record count, and 14-byte records follow it, so record i
    // starts at 1 + 14 * i (the third at byte 29); only the user codes are kept, which is enough
    // to check order.
    std::vector<std::uint64_t> Usuarios(const TTrama& pagina) {
        std::vector<std::uint64_t> u;
        for (std::size_t i = 0; i < pagina.datos[0]; ++i)
            u.push_back(
                DecodificarRegistro(std::span<const std::uint8_t, 14>(pagina.datos.data() + 1 + 14 * i, 14))
                    .codigoUsuario);
        return u;
    }
    void SetUp() override {
        // Users 1 to 6, at 60, 120 and so on up to 360 seconds, so a page can be checked by user
        // code alone.
        for (std::uint64_t u = 1; u <= 6; ++u) {
            TRegistroAnviz r;
            r.codigoUsuario = u;
            r.segundos = static_cast<std::uint32_t>(u * 60);
            almacen_.Agregar(r);
        }
    }

    // atencion_ is built from this member, and members are built in declaration order, so the
    // store exists first.
    TAlmacenMarcajes almacen_;
    TFallosEmulador fallos_;
    // The 1 is the unit id this emulator answers to.
    TAtencionComandos atencion_{almacen_, 1, fallos_};
};

TEST_F(AtencionComandos, PaginasCursorYRepeticion) {
    // Continuing or repeating before any start is refused, as is an amount outside 1..25.
    EXPECT_EQ(kRetFallo, Pedir(kCmdRegistros, {0x00, 25})->ret);
    EXPECT_EQ(kRetFallo, Pedir(kCmdRegistros, {0x10, 25})->ret);
    EXPECT_EQ(kRetFallo, Pedir(kCmdRegistros, {0x01, 0})->ret);
    EXPECT_EQ(kRetFallo, Pedir(kCmdRegistros, {0x01, 26})->ret);

    // A start of 4 gives the first four in store order and a continue gives the two left, a short
    // page; a repeat then gives that same page again instead of moving on.
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 3, 4}), Usuarios(*Pedir(kCmdRegistros, {0x01, 4})));
    const auto segunda = Pedir(kCmdRegistros, {0x00, 4});
    EXPECT_EQ((std::vector<std::uint64_t>{5, 6}), Usuarios(*segunda));
    EXPECT_EQ(segunda->datos, Pedir(kCmdRegistros, {0x10, 4})->datos);
    // Nothing left: RET 0x01 and no data, as real units answer; or a count of 0 when so set.
    const auto vacia = Pedir(kCmdRegistros, {0x00, 4});
    EXPECT_EQ(kRetFallo, vacia->ret);
    EXPECT_TRUE(vacia->datos.empty());
    fallos_.retVacio = kRetCorrecto;
    EXPECT_EQ(TBytes{0}, Pedir(kCmdRegistros, {0x00, 4})->datos);
}

TEST_F(AtencionComandos, ConClaveSoloTrasIdentificarseYNuncaResponderSinElla) {
    EXPECT_FALSE(Pedir(kCmdIdentificacion, TBytes(24, 0)).has_value()); // no password: no answer
    fallos_.usuario = "u";
    fallos_.clave = "p";
    // Once a password is set, other commands are refused until a correct identification.
    EXPECT_EQ(kRetFallo, Pedir(kCmdInfoBasica)->ret);
    // The 24-byte identification holds the user from byte 0 and the password from byte 12,
    // zero-padded; the user matches here, but the password 'x' does not.
    TBytes datos(24, 0);
    datos[0] = 'u';
    datos[12] = 'x';
    EXPECT_EQ(kRetFallo, Pedir(kCmdIdentificacion, datos)->ret);
    // A failed attempt leaves the session unidentified.
    EXPECT_EQ(kRetFallo, Pedir(kCmdInfoBasica)->ret);
    datos[12] = 'p';
    EXPECT_EQ(kRetCorrecto, Pedir(kCmdIdentificacion, datos)->ret);
    EXPECT_EQ(kRetCorrecto, Pedir(kCmdInfoBasica)->ret);
}

TEST_F(AtencionComandos, BorradoNLimpiaLosPrimerosNuevosEnOrden) {
    // Mode 0x02 clears the new mark of the first N new records; the answer gives the number
    // cleared in three bytes, here 2.
    EXPECT_EQ(TBytes({0, 0, 2}), Pedir(kCmdBorrarRegistros, {0x02, 0x00, 0x00, 0x02})->datos);
    // The new-only download now starts at the third record; a short 3-byte DATA is accepted too.
    EXPECT_EQ((std::vector<std::uint64_t>{3, 4, 5, 6}), Usuarios(*Pedir(kCmdRegistros, {0x02, 25})));
    // Three more are cleared, users 3 to 5, so only user 6 is still new.
    EXPECT_EQ(TBytes({0, 0, 3}), Pedir(kCmdBorrarRegistros, {0x02, 0x00, 0x03})->datos);
    EXPECT_EQ((std::vector<std::uint64_t>{6}), Usuarios(*Pedir(kCmdRegistros, {0x02, 25})));
    // Mode 0x01 clears the one mark left, user 6, so repeating it clears none; a lone mode byte is
    // also accepted.
    EXPECT_EQ(TBytes({0, 0, 1}), Pedir(kCmdBorrarRegistros, {0x01})->datos);
    EXPECT_EQ(TBytes({0, 0, 0}), Pedir(kCmdBorrarRegistros, {0x01, 0, 0, 0})->datos);

    // Clearing marks deleted nothing: the counts still show six.
    const auto recuentos = Pedir(kCmdRecuentos);
    EXPECT_EQ(TBytes({0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}), recuentos->datos);
    // Mode 0x00 deletes every record and reports how many, 6.
    EXPECT_EQ(TBytes({0, 0, 6}), Pedir(kCmdBorrarRegistros, {0x00, 0, 0, 0})->datos);
    EXPECT_EQ(0u, almacen_.Total());
    // An unknown mode is refused.
    EXPECT_EQ(kRetFallo, Pedir(kCmdBorrarRegistros, {0x07, 0, 0, 0})->ret);
}

TEST_F(AtencionComandos, SoloRespondeASuIdOAlCero) {
    // A frame for unit 2 goes unanswered, while broadcast id 0 is answered by unit 1 under its own
    // id.
    EXPECT_FALSE(Pedir(kCmdInfoBasica, {}, 2).has_value());
    const auto respuesta = Pedir(kCmdInfoBasica, {}, 0);
    ASSERT_TRUE(respuesta.has_value());
    EXPECT_EQ(1u, respuesta->dispositivo);
    EXPECT_EQ(18u, respuesta->datos.size());
    EXPECT_EQ(6u, Pedir(kCmdFechaHora)->datos.size());
}

TEST(AlmacenMarcajes, ElEstadoGuardaRegistrosYMarcasEntreArranques) {
    vts::test::TCarpetaTemporal carpeta;
    const std::string estado = (carpeta / "estado.txt").string();
    {
        // The scope ends this store before a second store reads the same file.
        TAlmacenMarcajes almacen(estado);
        almacen.Generar(5);
        // Clearing two of five marks leaves three new, and the added record is new, so four are
        // new after the reload.
        almacen.LimpiarMarcas(2);
        // The largest 40-bit user and type 143 check that neither is narrowed on the way through
        // the file.
        almacen.Agregar(*LeerLineaMarcaje("1099511627775;143;2030-12-31 23:59:59"));
    }
    TAlmacenMarcajes releido;
    releido.CargarEstado(estado);
    const auto marcajes = releido.Instantanea();
    ASSERT_EQ(6u, marcajes.size());
    EXPECT_EQ(4u, releido.Nuevos());
    // Marks clear in store order: index 1 lost its mark, index 2 kept it.
    EXPECT_FALSE(marcajes[1].nuevo);
    EXPECT_TRUE(marcajes[2].nuevo);
    EXPECT_EQ(0xFFFFFFFFFFULL, marcajes[5].registro.codigoUsuario);
    EXPECT_EQ(143, marcajes[5].registro.tipo);
    // The line written back matches the one read, character for character.
    EXPECT_EQ("1099511627775;143;2030-12-31 23:59:59", LineaMarcaje(marcajes[5].registro));
}

TEST(AlmacenMarcajes, RechazaLineasMalas) {
    // A missing field, a non-numeric user, a type above 255, a user past 40 bits, 30 February, a
    // 1999 date and a fourth field are each refused.
    for (const char* mala : {"1;0", "x;0;2026-01-01 10:00:00", "1;256;2026-01-01 10:00:00",
                             "1099511627776;0;2026-01-01 10:00:00", "1;0;2026-02-30 10:00:00",
                             "1;0;1999-12-31 10:00:00", "1;0;2026-01-01 10:00:00;1"})
        EXPECT_FALSE(LeerLineaMarcaje(mala).has_value()) << mala;
    vts::test::TCarpetaTemporal carpeta;
    const auto fichero = carpeta / "registros.txt";
    std::ofstream(fichero) << "# comment\n1;0;2026-01-01 10:00:00\n\n2;0;2026-01-01 25:00:00\n";
    TAlmacenMarcajes almacen;
    try {
        almacen.CargarRegistros(fichero.string());
        // Reached only if loading did not throw.
        FAIL() << "bad line accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find(":4:")) << e.what();
    }
}

// The program as a child process whose output is read.
class TProcesoEmulador : public vts::test::TProcesoHijo {
  public:
    explicit TProcesoEmulador(const std::vector<std::string>& argumentos)
        : TProcesoHijo(VTS_ANVIZ_EMULATOR, argumentos) {}
    // Exit status after `senal` (0: just wait for it), or -1 when it did not exit normally.
    int Terminar(int senal) {
        // Signal 0 sends nothing, so Terminar(0) only waits, as for a program that exits on its
        // own after bad options.
        if (senal) Senal(senal);
        return Esperar();
    }
};

TEST(ProgramaEmulador, AnunciaSuPuertoSirveYTerminaLimpioConSenal) {
    TConfiguracionDriver configuracion;
    // The driver's answer wait is set to 300 ms before any driver call uses it.
    configuracion.msRespuesta = 300;
    ConfigurarDriver(configuracion);
    // Port 0 lets the system pick a free port, which the program prints on its first line; unit 4
    // and three generated records match what the loop asks for.
    TProcesoEmulador proceso({"--port", "0", "--generate", "3", "--device-id", "4", "--page-delay-ms", "1"});
    const std::string linea = proceso.PrimeraLinea();
    // rfind at position 0 matches only at the start, so this checks for a "PORT " prefix;
    // substr(5) then leaves the number.
    ASSERT_EQ(0u, linea.rfind("PORT ", 0)) << linea;
    const std::string direccion = vts::test::DireccionLocal(std::stoi(linea.substr(5)));
    for (int vez = 0; vez < 2; ++vez) { // one connection after another
        ASSERT_EQ(1, CKT_RegisterNet(4, direccion.c_str()));
        std::int32_t handle = 0, total = 0, cuenta = 0;
        void* registros = nullptr;
        ASSERT_EQ(1, CKT_GetClockingRecordEx(4, &handle));
        EXPECT_EQ(1, CKT_GetClockingRecordProgress(handle, &total, &cuenta, &registros));
        // All three generated records come back in one download.
        EXPECT_EQ(3, cuenta);
        // The record buffer from the progress call is released each round before disconnecting.
        CKT_FreeMemory(registros);
        CKT_Disconnect();
    }
    // SIGTERM must end the program with status 0.
    EXPECT_EQ(0, proceso.Terminar(SIGTERM));
}

TEST(ProgramaEmulador, PseudoTerminalYOpcionesMalas) {
    TProcesoEmulador pty({"--pty", "--generate", "1"});
    const std::string linea = pty.PrimeraLinea();
    // In pseudo-terminal mode the first line names a device path under /dev/.
    EXPECT_EQ(0u, linea.rfind("PTY /dev/", 0)) << linea;
    EXPECT_EQ(0, pty.Terminar(SIGINT));

    // Each set is wrong in one way: a missing value, an out-of-range number, or a password with no
    // colon or nothing after it; each must exit with status 2.
    const std::vector<std::vector<std::string>> malas = {
        {"--delay-ms"},       {"--record-size", "13"}, {"--empty-ret", "2"},      {"--password", "nouser"},
        {"--password", "u:"}, {"--repeat-page", "0"},  {"--page-delay-ms", "-1"},
    };
    for (const auto& opciones : malas) {
        TProcesoEmulador malo(opciones);
        EXPECT_EQ(2, malo.Terminar(0)) << opciones.front();
    }
}

} // namespace
