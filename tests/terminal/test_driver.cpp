// The CKT_ functions against the emulator over loopback TCP and a pseudo-terminal.
#include "AyudaDriver.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace vts::anviz;

using namespace vts::anviz::prueba;

namespace {

// 260 records at four pages per chunk come as chunks of 100, 100 and 60, since 260 = 4·25 + 4·25 +
// 60. The results 2, 2 and 1 mark more to come, more to come and last chunk. Records are compared
// in order with what the emulator holds.
TEST_F(DriverAnviz, VariasPaginasPorTrozoSinPerderNingunRegistro) {
    TEmuladorEnHilo emulador(Generados(260));
    configuracion_.paginasPorTrozo = 4;
    ConfigurarDriver(configuracion_);
    TDescarga d;
    ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
    EXPECT_EQ((std::vector<std::int32_t>{2, 2, 1}), d.resultados);
    EXPECT_EQ((std::vector<std::int32_t>{100, 100, 60}), d.tamanos);
    const auto marcajes = emulador->Marcajes();
    ASSERT_EQ(marcajes.size(), d.registros.size());
    for (std::size_t i = 0; i < marcajes.size(); ++i)
        EXPECT_TRUE(Esperado(marcajes[i].registro) == d.registros[i]) << "record " << i;
    // The clear counts all 260 delivered records, not only the last chunk.
    EXPECT_EQ(260, CKT_ClearClockingRecord(1, 1, 0));
}

// With a cut after 150 records, the first chunk of 100 arrives whole and the second stops at 50.
// That partial chunk is still reported as the last one (result 1) rather than as a failure.
TEST_F(DriverAnviz, UnCorteAMitadDeTrozoEntregaLoLlegadoYNoLimpiaMas) {
    TOpcionesEmulador o = Generados(260);
    o.fallos.cortarTrasRegistros = 150;
    TEmuladorEnHilo emulador(o);
    configuracion_.paginasPorTrozo = 4;
    ConfigurarDriver(configuracion_);
    TDescarga d;
    ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
    EXPECT_EQ((std::vector<std::int32_t>{100, 50}), d.tamanos);
    EXPECT_EQ(1, d.resultados.back());
    // The link is gone: the clear fails and every mark stays.
    EXPECT_EQ(-1, CKT_ClearClockingRecord(1, 1, 0));
    // No mark was cleared on the emulator side, so each record stays new.
    for (const auto& m : emulador->Marcajes())
        EXPECT_TRUE(m.nuevo);
}

// With the default configuration, 60 records come as pages of 25, 25 and 10. The total announced
// matches the 60 delivered.
TEST_F(DriverAnviz, DescargaLosNuevosEnTrozosDe25YLuegoLimpiaSusMarcas) {
    TEmuladorEnHilo emulador(Generados(60));
    TDescarga d;
    ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));

    EXPECT_EQ((std::vector<std::int32_t>{2, 2, 1}), d.resultados);
    EXPECT_EQ((std::vector<std::int32_t>{25, 25, 10}), d.tamanos);
    EXPECT_EQ(60, d.total);
    const auto marcajes = emulador->Marcajes();
    ASSERT_EQ(marcajes.size(), d.registros.size());
    for (std::size_t i = 0; i < marcajes.size(); ++i)
        EXPECT_TRUE(Esperado(marcajes[i].registro) == d.registros[i]) << "record " << i;
    // Polls after the last chunk deliver nothing.
    std::int32_t total, cuenta;
    void* registros;
    // The handle from DescargarNuevos stays valid after the last chunk, but polling it returns 0.
    EXPECT_EQ(0, CKT_GetClockingRecordProgress(handle_, &total, &cuenta, &registros));

    // The clear returns how many marks it removed; afterwards the emulator holds none as new.
    EXPECT_EQ(60, CKT_ClearClockingRecord(1, 1, 0));
    EXPECT_EQ(0u, Nuevos(*emulador));
    // Nothing is new any more: the next download is one empty last chunk.
    ASSERT_EQ(1, CKT_GetClockingNewRecordEx(1, &handle_));
    // Even with nothing to send, the download is a single chunk of size 0 flagged as last, not a
    // failure.
    const TDescarga vacia = Descargar(handle_);
    EXPECT_EQ((std::vector<std::int32_t>{1}), vacia.resultados);
    EXPECT_EQ((std::vector<std::int32_t>{0}), vacia.tamanos);
}

TEST_F(DriverAnviz, ElBorradoNoPierdeUnMarcajeHechoDuranteLaDescarga) {
    TOpcionesEmulador o = Generados(50);
    // The emulator adds record 777 while the pages are being served, after the count of 50 has
    // been announced.
    o.fallos.agregarDuranteDescarga = LeerLineaMarcaje("777;1;2026-01-06 09:00:00");
    TEmuladorEnHilo emulador(o);
    TDescarga d;
    ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
    // The page asked for after the announced 50 brings the punch made meanwhile, and the clear
    // covers it as it covers the others; one made after the last page would stay new.
    EXPECT_EQ((std::vector<std::int32_t>{25, 25, 1}), d.tamanos);
    EXPECT_EQ(1, d.resultados.back());
    // The extra punch is the last record delivered, and its full code survives.
    EXPECT_EQ(777u, d.registros.back().codigoCompleto);

    // The clear covers 51 records, the announced 50 plus the one that arrived late.
    EXPECT_EQ(51, CKT_ClearClockingRecord(1, 1, 0));
    const auto marcajes = emulador->Marcajes();
    ASSERT_EQ(51u, marcajes.size());
    EXPECT_EQ(0u, Nuevos(*emulador));
    // A second clear on the same connection has nothing delivered left to clear.
    EXPECT_EQ(0, CKT_ClearClockingRecord(1, 1, 0));
}

TEST_F(DriverAnviz, TodosLosRegistrosYBorradoTotalSinDescargaDeNuevos) {
    TEmuladorEnHilo emulador(Generados(30));
    // Only a connection is made here; no download of new records runs before the clear.
    ASSERT_EQ(1, Conectar(*emulador));
    // No new-records download on this connection: every mark is cleared.
    EXPECT_EQ(30, CKT_ClearClockingRecord(1, 1, 0));
    EXPECT_EQ(0u, Nuevos(*emulador));

    std::int32_t handle = 0;
    // The all-records download still returns the 30 records whose marks were just cleared. It
    // comes as 25 and 5, with result 2 then 1.
    ASSERT_EQ(1, CKT_GetClockingRecordEx(1, &handle));
    const TDescarga d = Descargar(handle);
    EXPECT_EQ((std::vector<std::int32_t>{2, 1}), d.resultados);
    EXPECT_EQ((std::vector<std::int32_t>{25, 5}), d.tamanos);
    EXPECT_EQ(30, d.total);
    EXPECT_EQ(30u, d.registros.size());
}

TEST_F(DriverAnviz, CamposDelRegistroRelojSinTruncarCodigosAnchos) {
    vts::test::TCarpetaTemporal carpeta;
    const auto fichero = carpeta / "registros.txt";
    // The codes are chosen to overflow 32 bits: 4294967295 is the largest 32-bit value, and
    // 1099511627775 is 0xFFFFFFFFFF. The types include 143 and 128.
    std::ofstream(fichero) << "4294967295;0;2026-10-25 21:11:29\n"
                              "1099511627775;143;2024-02-29 23:59:59\n"
                              "4294967297;128;2000-01-02 00:00:00\n";
    TOpcionesEmulador o;
    o.ficheroRegistros = fichero.string();
    TEmuladorEnHilo emulador(o);
    TDescarga d;
    ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
    ASSERT_EQ(3u, d.registros.size());
    // persona keeps the low 32 bits of the code while codigoCompleto keeps it whole, so
    // 0xFFFFFFFFFF reads as person 0xFFFFFFFF. Type 143 reads as 15, and 128 reads as 0.
    const TRegistroLeido esperados[] = {
        {4294967295u, 0, 4294967295ULL, "2026-10-25 21:11:29"},
        {0xFFFFFFFFu, 15, 0xFFFFFFFFFFULL, "2024-02-29 23:59:59"},
        {1u, 0, 4294967297ULL, "2000-01-02 00:00:00"}, // low 32 bits alone would be person 1
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(esperados[i].persona, d.registros[i].persona) << i;
        EXPECT_EQ(esperados[i].tipo, d.registros[i].tipo) << i;
        EXPECT_EQ(esperados[i].codigoCompleto, d.registros[i].codigoCompleto) << i;
        EXPECT_EQ(esperados[i].hora, d.registros[i].hora) << i;
    }
}

TEST_F(DriverAnviz, ConexionCortadaDaValoresDeFalloYSePuedeVolverAConectar) {
    TOpcionesEmulador o = Generados(60);
    o.fallos.cortarTrasRegistros = 25;
    TEmuladorEnHilo emulador(o);
    TDescarga d;
    ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
    // After the first chunk of 25, the link drops. Each later result is 0, and no further record
    // appears.
    EXPECT_EQ((std::vector<std::int32_t>{2, 0, 0, 0}), d.resultados);
    EXPECT_EQ(25u, d.registros.size());

    char info[60];
    // Once the link is cut, each call that needs the terminal fails: info gives 0, clear gives -1
    // and a new download gives 0.
    EXPECT_EQ(0, CKT_GetDeviceInfo(1, info));
    EXPECT_EQ(-1, CKT_ClearClockingRecord(1, 1, 0));
    EXPECT_EQ(0, CKT_GetClockingNewRecordEx(1, &handle_));
    // All 60 marks stay new, because the failed clear never reached the emulator.
    EXPECT_EQ(60u, Nuevos(*emulador));
    // A second disconnect in a row must do no harm.
    CKT_Disconnect();
    CKT_Disconnect();

    // A fresh registration against the same emulator works again after the failure.
    ASSERT_EQ(1, Conectar(*emulador));
    EXPECT_EQ(1, CKT_GetDeviceInfo(1, info));
}

TEST_F(DriverAnviz, TerminalQueNoRespondeBienFallaDentroDelTiempo) {
    // Each case pairs a name for the failure messages with the fault the emulator injects.
    struct TCaso {
        const char* nombre;
        TFallosEmulador fallos;
    };
    TFallosEmulador basura, crc, silencio;
    basura.basura = true;
    crc.crcErroneo = true;
    silencio.msRetardo = 3000; // ten times the answer time-out
    for (const TCaso& c : {TCaso{"garbage", basura}, TCaso{"bad crc", crc}, TCaso{"silent", silencio}}) {
        TOpcionesEmulador o = Generados(5);
        o.fallos = c.fallos;
        TEmuladorEnHilo emulador(o);
        // Corrupt bytes, a wrong CRC and a late answer each make the connection fail with -1. The
        // following info call then fails with 0 rather than using a half-open link.
        EXPECT_EQ(-1, Conectar(*emulador)) << c.nombre;
        EXPECT_EQ(0, CKT_GetDeviceInfo(1, nullptr)) << c.nombre;
    }
}

TEST_F(DriverAnviz, PaginaDanadaSePideOtraVezUnaSolaVez) {
    {
        TOpcionesEmulador o = Generados(30);
        // A single damaged page is asked for again, and all 30 records still arrive.
        o.fallos.paginasDanadas = 1;
        TEmuladorEnHilo emulador(o);
        TDescarga d;
        ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
        EXPECT_EQ(30u, d.registros.size());
    }
    {
        TOpcionesEmulador o = Generados(30);
        // With two damaged pages, the one retry is not enough, so the download fails at its start.
        o.fallos.paginasDanadas = 2;
        TEmuladorEnHilo emulador(o);
        ASSERT_EQ(1, Conectar(*emulador));
        std::int32_t handle = 0;
        EXPECT_EQ(0, CKT_GetClockingNewRecordEx(1, &handle));
        // Nothing was delivered, so nothing is cleared.
        EXPECT_EQ(0, CKT_ClearClockingRecord(1, 1, 0));
        EXPECT_EQ(30u, Nuevos(*emulador));
    }
}

TEST_F(DriverAnviz, RechazosDelTerminal) {
    TOpcionesEmulador o = Generados(10);
    o.fallos.rechazarInicio = true;
    o.fallos.rechazarBorrado = true;
    TEmuladorEnHilo emulador(o);
    ASSERT_EQ(1, Conectar(*emulador));
    // The handle starts at 7 so the test can see that a refused start writes 0 into it.
    std::int32_t handle = 7;
    EXPECT_EQ(0, CKT_GetClockingNewRecordEx(1, &handle));
    EXPECT_EQ(0, handle);
    EXPECT_EQ(0, CKT_GetClockingRecordEx(1, &handle));
    // The connection is remade before the clear, so the clear is judged on a fresh link.
    CKT_Disconnect();
    ASSERT_EQ(1, Conectar(*emulador));
    // The terminal refuses the erase, so the clear returns -1 and all 10 records remain new.
    EXPECT_EQ(-1, CKT_ClearClockingRecord(1, 1, 0));
    EXPECT_EQ(10u, Nuevos(*emulador));
}

TEST_F(DriverAnviz, RegistroDeRedSoloConElTerminalPedido) {
    TOpcionesEmulador o = Generados(1);
    o.idDispositivo = 7;
    TEmuladorEnHilo emulador(o);
    EXPECT_EQ(-1, Conectar(*emulador, 3)); // another terminal's id: no answer
    EXPECT_EQ(1, Conectar(*emulador, 0));  // broadcast id: any terminal
    EXPECT_EQ(1, Conectar(*emulador, 7));
    EXPECT_EQ(0, CKT_GetDeviceInfo(8, nullptr)); // not the registered terminal number
    char info[60];
    // The buffer is filled with 'x' so the test sees that the driver writes the terminator. It
    // also checks that byte 59, the last of the 60, ends up as 0.
    std::memset(info, 'x', sizeof info);
    EXPECT_EQ(1, CKT_GetDeviceInfo(7, info));
    EXPECT_STREQ("EMU1.00", info);
    EXPECT_EQ(0, info[59]);

    const vts::test::TPuertoSinEscucha sinEscucha;
    // A port with no listener makes registration fail with -1.
    EXPECT_EQ(-1, CKT_RegisterNet(7, ("127.0.0.1:" + std::to_string(sinEscucha.Numero())).c_str()));
    // Each address is rejected: a non-numeric port, an empty port, an empty string, an unclosed
    // bracket and a port above 65535.
    for (const char* malo : {"127.0.0.1:abc", "127.0.0.1:", "", "[::1", "127.0.0.1:70000"})
        EXPECT_EQ(-1, CKT_RegisterNet(7, malo)) << malo;
    EXPECT_EQ(-1, CKT_RegisterNet(7, nullptr));
}

TEST_F(DriverAnviz, SinConexionTodoFallaSinRomperNada) {
    // Disconnecting first ensures no link is left over from setup.
    CKT_Disconnect();
    // The outputs start non-zero so the test can see that a failed progress call resets total and
    // count to 0 and the pointer to null.
    std::int32_t handle = 5, total = 5, cuenta = 5;
    void* registros = &handle;
    EXPECT_EQ(0, CKT_GetDeviceInfo(1, nullptr));
    EXPECT_EQ(0, CKT_GetClockingNewRecordEx(1, &handle));
    EXPECT_EQ(0, CKT_GetClockingRecordEx(1, nullptr));
    EXPECT_EQ(0, CKT_GetClockingRecordProgress(1, &total, &cuenta, &registros));
    EXPECT_EQ(0, total);
    EXPECT_EQ(0, cuenta);
    EXPECT_EQ(nullptr, registros);
    // Null output pointers are accepted without a crash.
    EXPECT_EQ(0, CKT_GetClockingRecordProgress(1, nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, CKT_ClearClockingRecord(1, 1, 0));
    CKT_FreeMemory(nullptr);
    CKT_Disconnect();
}

TEST_F(DriverAnviz, PorPseudoTerminalComoPuertoSerieYUsb) {
    TOpcionesEmulador o = Generados(30);
    o.pty = true;
    TEmuladorEnHilo emulador(o);
    // Serial port numbers count from 1, so port 3 used below is puertosCOM[2]. The same
    // pseudo-terminal also serves as the USB device.
    configuracion_.puertosCOM[2] = emulador->RutaPty();
    configuracion_.puertoUSB = emulador->RutaPty();
    configuracion_.baudios = 115200;
    ConfigurarDriver(configuracion_);

    // The serial link carries a full download and clear, as TCP does.
    ASSERT_EQ(1, CKT_RegisterSno(1, 3));
    std::int32_t handle = 0;
    ASSERT_EQ(1, CKT_GetClockingNewRecordEx(1, &handle));
    const TDescarga d = Descargar(handle);
    EXPECT_EQ((std::vector<std::int32_t>{2, 1}), d.resultados);
    EXPECT_EQ((std::vector<std::int32_t>{25, 5}), d.tamanos);
    EXPECT_EQ(30, CKT_ClearClockingRecord(1, 1, 0));
    EXPECT_EQ(0u, Nuevos(*emulador));
    CKT_Disconnect();

    ASSERT_EQ(1, CKT_RegisterUSB(1, 0));
    EXPECT_EQ(1, CKT_GetDeviceInfo(1, nullptr));
    // Port numbers 0 and 9 are refused with 0.
    EXPECT_EQ(0, CKT_RegisterSno(1, 0));
    EXPECT_EQ(0, CKT_RegisterSno(1, 9));
}

TEST_F(DriverAnviz, SerieFallaConDispositivoQueNoEsLineaOTerminalMudo) {
    vts::test::TCarpetaTemporal carpeta;
    const auto fichero = carpeta / "no-es-tty";
    std::ofstream(fichero) << "x";
    TOpcionesEmulador o = Generados(1);
    o.pty = true;
    o.fallos.msRetardo = 3000;
    TEmuladorEnHilo emulador(o);
    // Ports 1 to 3 are a regular file, a pseudo-terminal whose emulator answers 3 s late, and a
    // path that does not exist. Each must fail registration with 0.
    configuracion_.puertosCOM[0] = fichero.string();
    configuracion_.puertosCOM[1] = emulador->RutaPty();
    configuracion_.puertosCOM[2] = (carpeta / "no-existe").string();
    ConfigurarDriver(configuracion_);
    EXPECT_EQ(0, CKT_RegisterSno(1, 1));
    EXPECT_EQ(0, CKT_RegisterSno(1, 2));
    EXPECT_EQ(0, CKT_RegisterSno(1, 3));
}

} // namespace
