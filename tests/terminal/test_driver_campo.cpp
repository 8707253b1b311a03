// The driver against behaviours of real terminals: empty downloads, longer records, anomalous and
// cut-short downloads, the communication password, the clock, and the causes of a failed connection.
#include "AyudaDriver.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace vts::anviz;
using namespace vts::anviz::prueba;

namespace {

// Holds the four values CKT_GetClockingRecordState reports for a download: the state it returns,
// plus the detail, delivered and announced counts written through pointers.
struct TEstado {
    std::int32_t estado = 0, detalle = 0, entregados = 0, anunciados = 0;
};

// Reads the state of the download behind handle into a TEstado. The return value goes in estado,
// and the three outputs in the other fields.
TEstado Estado(std::int32_t handle) {
    TEstado e;
    e.estado = CKT_GetClockingRecordState(handle, &e.detalle, &e.entregados, &e.anunciados);
    return e;
}

// Returns the driver's last error code; when texto is given, also copies the message into it. The
// message is read through a 256-byte buffer whose size is passed to the driver.
std::int32_t UltimoError(std::string* texto = nullptr) {
    char buffer[256];
    const std::int32_t codigo = CKT_GetLastError(buffer, sizeof buffer);
    if (texto) *texto = buffer;
    return codigo;
}

TEST_F(DriverAnviz, NadaQueEntregarEsUnaDescargaVaciaConCualquierRespuestaDeFin) {
    // Runs once with each byte the emulator can use to answer "no more" on an empty page: 0x00,
    // kRetFallo and kRetVacio. Each must be read as a normal end.
    for (const std::uint8_t ret : {std::uint8_t{0x00}, kRetFallo, kRetVacio}) {
        SCOPED_TRACE(static_cast<int>(ret));
        // 25 records, one full page: the page asked for after the count finds the terminal's end.
        TOpcionesEmulador o = Generados(25);
        o.fallos.retVacio = ret;
        TEmuladorEnHilo emulador(o);
        TDescarga d;
        ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
        EXPECT_EQ((std::vector<std::int32_t>{2, 1}), d.resultados);
        // The page after the full one comes back empty, so the download ends with a last chunk of
        // size 0.
        EXPECT_EQ((std::vector<std::int32_t>{25, 0}), d.tamanos);
        EXPECT_EQ(CKT_DESCARGA_COMPLETA, Estado(handle_).estado);
        EXPECT_EQ(25, CKT_ClearClockingRecord(1, 1, 0));

        // Nothing new now: the one page asked for is the end, and the download one empty last chunk.
        ASSERT_EQ(1, CKT_GetClockingNewRecordEx(1, &handle_));
        const TDescarga vacia = Descargar(handle_);
        EXPECT_EQ((std::vector<std::int32_t>{1}), vacia.resultados);
        EXPECT_EQ(CKT_DESCARGA_COMPLETA, Estado(handle_).estado);
        EXPECT_EQ(0, CKT_ClearClockingRecord(1, 1, 0));
        // An empty download and a clear of zero records leave no error recorded.
        EXPECT_EQ(CKT_ERROR_NINGUNO, UltimoError());
    }
}

TEST_F(DriverAnviz, TamanoDeRegistroSacadoDeCadaRespuesta) {
    struct TCaso {
        std::size_t tam;
        std::int32_t estado;
        std::size_t registros;
    };
    // Records of 14 and 18 bytes are read in full. Records of 20 and 40 bytes end the download in
    // the format state with nothing delivered.
    for (const TCaso c : {TCaso{14, CKT_DESCARGA_COMPLETA, 30}, TCaso{18, CKT_DESCARGA_COMPLETA, 30},
                          TCaso{20, CKT_DESCARGA_FORMATO, 0}, TCaso{40, CKT_DESCARGA_FORMATO, 0}}) {
        SCOPED_TRACE(c.tam);
        TOpcionesEmulador o = Generados(30);
        o.fallos.tamRegistro = c.tam;
        TEmuladorEnHilo emulador(o);
        TDescarga d;
        ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
        ASSERT_EQ(c.registros, d.registros.size());
        const auto marcajes = emulador->Marcajes();
        for (std::size_t i = 0; i < d.registros.size(); ++i)
            EXPECT_TRUE(Esperado(marcajes[i].registro) == d.registros[i]) << "record " << i;
        const TEstado e = Estado(handle_);
        EXPECT_EQ(c.estado, e.estado);
        if (c.estado == CKT_DESCARGA_FORMATO) {
            // In the format state, detalle carries the record size that was rejected.
            EXPECT_EQ(static_cast<std::int32_t>(c.tam), e.detalle);
            // A download with a bad format allows no clear, so all 30 marks stay new.
            EXPECT_EQ(0, CKT_ClearClockingRecord(1, 1, 0));
            EXPECT_EQ(30u, Nuevos(*emulador));
        } else {
            EXPECT_EQ(30, CKT_ClearClockingRecord(1, 1, 0));
        }
    }
}

TEST_F(DriverAnviz, DescargaAnomalaEntregaLoLlegadoPeroNoLimpiaNada) {
    struct TCaso {
        const char* nombre;
        void (*fallo)(TFallosEmulador&);
        std::int32_t anomalia;
    };
    const TCaso casos[] = {
        {"record twice", [](TFallosEmulador& f) { f.registroDuplicado = true; },
         CKT_ANOMALIA_REGISTRO_REPETIDO},
        {"page repeated", [](TFallosEmulador& f) { f.repetirPagina = 1; }, CKT_ANOMALIA_PAGINA_REPETIDA},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TOpcionesEmulador o = Generados(60);
        c.fallo(o.fallos);
        TEmuladorEnHilo emulador(o);
        TDescarga d;
        ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
        // The records that came before the anomaly are still handed over.
        EXPECT_FALSE(d.registros.empty());
        const TEstado e = Estado(handle_);
        EXPECT_EQ(CKT_DESCARGA_ANOMALA, e.estado);
        EXPECT_EQ(c.anomalia, e.detalle);
        const std::size_t nuevosAntes = Nuevos(*emulador);
        // An anomalous download makes the clear return 0, and the emulator's count of new records
        // is unchanged.
        EXPECT_EQ(0, CKT_ClearClockingRecord(1, 1, 0));
        EXPECT_EQ(nuevosAntes, Nuevos(*emulador));
        // Each case disconnects, so the next case starts with a fresh connection.
        CKT_Disconnect();
    }
}

TEST_F(DriverAnviz, DescargaCortadaEntregaLoLlegadoYNoLimpiaNada) {
    struct TCaso {
        const char* nombre;
        void (*fallo)(TFallosEmulador&);
    };
    const TCaso casos[] = {
        {"page damaged twice", [](TFallosEmulador& f) { f.paginaDanada = 2; }},
        {"count disagrees with length", [](TFallosEmulador& f) { f.paginaIncoherente = 2; }},
        {"the terminal's end before the count", [](TFallosEmulador& f) { f.finTrasPaginas = 1; }},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TOpcionesEmulador o = Generados(100);
        c.fallo(o.fallos);
        TEmuladorEnHilo emulador(o);
        TDescarga d;
        ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
        EXPECT_EQ(25u, d.registros.size());
        const TEstado e = Estado(handle_);
        EXPECT_EQ(CKT_DESCARGA_INCOMPLETA, e.estado);
        EXPECT_EQ(25, e.entregados);
        EXPECT_EQ(100, e.anunciados);
        // Which records are missing cannot be told: a clear of the first 25 might reach others.
        EXPECT_EQ(0, CKT_ClearClockingRecord(1, 1, 0));
        EXPECT_EQ(100u, Nuevos(*emulador));
    }
}

TEST_F(DriverAnviz, RecordsPastTheCountAreDeliveredAndClearedWithTheOthers) {
    struct TCaso {
        const char* nombre;
        int registros;
        void (*fallo)(TFallosEmulador&);
        std::int32_t anunciados;
    };
    const TCaso casos[] = {
        {"count 10 short", 60, [](TFallosEmulador& f) { f.registrosDeMas = 10; }, 50},
        {"count 0", 30, [](TFallosEmulador& f) { f.registrosDeMas = 30; }, 0},
        {"newest first", 60, [](TFallosEmulador& f) { f.ordenInverso = true; }, 60},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TOpcionesEmulador o = Generados(c.registros);
        c.fallo(o.fallos);
        TEmuladorEnHilo emulador(o);
        TDescarga d;
        ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
        EXPECT_EQ(static_cast<std::size_t>(c.registros), d.registros.size());
        const TEstado e = Estado(handle_);
        EXPECT_EQ(CKT_DESCARGA_COMPLETA, e.estado);
        EXPECT_EQ(c.registros, e.entregados);
        EXPECT_EQ(c.anunciados, e.anunciados);
        EXPECT_EQ(c.registros, CKT_ClearClockingRecord(1, 1, 0));
        EXPECT_EQ(0u, Nuevos(*emulador));
    }
}

TEST_F(DriverAnviz, ClaveDeComunicacionSoloCuandoSeConfigura) {
    TOpcionesEmulador o = Generados(5);
    o.fallos.usuario = "admin";
    o.fallos.clave = "1234";
    TEmuladorEnHilo emulador(o);
    std::string texto;

    // With no password configured, the connection to a terminal that needs one fails with its own
    // error code.
    EXPECT_EQ(-1, Conectar(*emulador));
    EXPECT_EQ(CKT_ERROR_REQUIERE_CLAVE, UltimoError(&texto)) << texto;
    // A wrong password gives a different error, whose text reports the refused sign-in.
    CKT_SetCommPassword("admin", "4321");
    EXPECT_EQ(-1, Conectar(*emulador));
    EXPECT_EQ(CKT_ERROR_IDENTIFICACION, UltimoError(&texto));
    EXPECT_NE(std::string::npos, texto.find("refused the sign-in")) << texto;
    CKT_SetCommPassword("admin", "1234");
    TDescarga d;
    ASSERT_NO_FATAL_FAILURE(DescargarNuevos(*emulador, d));
    EXPECT_EQ(5u, d.registros.size());
    // Null for both arguments undoes the setting before the test ends.
    CKT_SetCommPassword(nullptr, nullptr);
}

TEST_F(DriverAnviz, RelojDelTerminalSeLeeYSeFija) {
    TOpcionesEmulador o = Generados(1);
    // The emulator's clock runs 600 seconds ahead.
    o.fallos.desfaseReloj = 600;
    TEmuladorEnHilo emulador(o);
    ASSERT_EQ(1, Conectar(*emulador));
    // Turns a "YYYY-mm-dd HH:MM:SS" text into seconds, read as UTC.
    auto segundos = [](const char* texto) {
        std::tm t{};
        strptime(texto, "%Y-%m-%d %H:%M:%S", &t);
        return timegm(&t);
    };
    // Takes the local wall-clock time and also reads it as UTC. This lets the terminal's
    // local-time text be compared with it directly, for example 600 seconds apart within 2.
    auto ahoraLocal = [] {
        const std::time_t ahora = std::time(nullptr);
        std::tm t{};
        localtime_r(&ahora, &t);
        return timegm(&t);
    };
    char texto[20];
    ASSERT_EQ(1, CKT_GetDeviceClock(1, texto));
    EXPECT_NEAR(600.0, static_cast<double>(segundos(texto) - ahoraLocal()), 2.0) << texto;

    // The set time reads back within 2 seconds.
    ASSERT_EQ(1, CKT_SetDeviceClock(1, "2031-02-03 04:05:06"));
    ASSERT_EQ(1, CKT_GetDeviceClock(1, texto));
    EXPECT_NEAR(0.0, static_cast<double>(segundos(texto) - segundos("2031-02-03 04:05:06")), 2.0) << texto;
    // An impossible date such as February 30, and a null text, are refused with 0.
    EXPECT_EQ(0, CKT_SetDeviceClock(1, "2031-02-30 04:05:06"));
    EXPECT_EQ(0, CKT_SetDeviceClock(1, nullptr));
}

TEST_F(DriverAnviz, CausasDeUnaConexionFallida) {
    TOpcionesEmulador o = Generados(1);
    o.idDispositivo = 7;
    TEmuladorEnHilo emulador(o);
    vts::test::TCarpetaTemporal carpeta;
    std::ofstream(carpeta / "fichero") << "x";
    struct TCaso {
        // Each case has the registration to try, the error code expected from CKT_GetLastError,
        // and a piece of text its message must contain.
        std::function<std::int32_t()> registrar;
        std::int32_t error;
        std::string texto;
    };
    const vts::test::TPuertoSinEscucha sinEscucha;
    const std::string cerrado = "127.0.0.1:" + std::to_string(sinEscucha.Numero());
    const TCaso casos[] = {
        {[&] { return CKT_RegisterNet(7, cerrado.c_str()); }, CKT_ERROR_CONEXION_RECHAZADA, "refused"},
        {[] { return CKT_RegisterNet(7, "no-such-host.invalid"); }, CKT_ERROR_HOST_DESCONOCIDO, "not found"},
        {[] { return CKT_RegisterNet(7, "127.0.0.1:abc"); }, CKT_ERROR_DIRECCION, "malformed"},
        {[&] { return Conectar(*emulador, 3); }, CKT_ERROR_SIN_RESPUESTA, "no answer from terminal number 3"},
        {[&] { return CKT_RegisterSerial(7, (carpeta / "nada").c_str()); }, CKT_ERROR_DISPOSITIVO_NO_EXISTE,
         (carpeta / "nada").string() + " does not exist"},
        {[&] { return CKT_RegisterSerial(7, (carpeta / "fichero").c_str()); }, CKT_ERROR_NO_ES_SERIE,
         "not a serial line"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.texto);
        // Some failures return -1 and others return 0, so only "not positive" is checked.
        EXPECT_LE(c.registrar(), 0);
        std::string texto;
        EXPECT_EQ(c.error, UltimoError(&texto));
        EXPECT_NE(std::string::npos, texto.find(c.texto)) << texto;
    }
    // A file nobody may open for writing, not even root (when this system has one).
    const char* vedado = "/sys/kernel/notes";
    const int fd = ::open(vedado, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    // The permission case runs only when open fails with EACCES here. That way the expected
    // message is checked only where the driver will meet that same failure.
    if (fd < 0 && errno == EACCES) {
        EXPECT_EQ(0, CKT_RegisterSerial(7, vedado));
        std::string texto;
        EXPECT_EQ(CKT_ERROR_PERMISO, UltimoError(&texto));
        EXPECT_EQ("permission denied on serial device /sys/kernel/notes", texto);
    }
    // A successful connection resets the last error to none after the failures above.
    ASSERT_EQ(1, Conectar(*emulador, 7));
    EXPECT_EQ(CKT_ERROR_NINGUNO, UltimoError());
}

} // namespace
