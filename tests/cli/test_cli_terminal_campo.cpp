// The terminal commands against terminals as real sites have them: nothing new, a communication
// password, a drifting clock, causes of a failed connection, anomalous and cut-short downloads, and
// Ctrl-C during a download. The emulator runs as its own program, driven by its switches.
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::TResultadoProceso;

namespace {

// anviz-emulator as a child process on a port of its choosing, stopped when this goes.
class TEmulador : public vts::test::TProcesoHijo {
  public:
    explicit TEmulador(std::vector<std::string> argumentos)
        : TProcesoHijo(VTS_ANVIZ_EMULATOR, ConPuerto(std::move(argumentos))) {
        const std::string linea = PrimeraLinea();
        if (linea.rfind("PORT ", 0) == 0) direccion_ = vts::test::DireccionLocal(std::stoi(linea.substr(5)));
    }
    const std::string& Direccion() const { return direccion_; }

  private:
    static std::vector<std::string> ConPuerto(std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.begin(), {"--port", "0"});
        return argumentos;
    }
    std::string direccion_;
};

class CliTerminalCampo : public vts::test::TPruebaCli {
  protected:
    void SetUp() override { CrearTerminal("S", "IP"); }
    void Apuntar(const std::string& direccion, const std::string& conexion = "IP") {
        Sql("update TERMINALES set TIPO_CONEXION = '" + conexion + "', DIRECCION_CONEXION = '" + direccion +
            "'");
    }
    // The emulator started with `switches` and then `mas`, and terminal 1 pointed at it.
    std::unique_ptr<TEmulador> Iniciar(std::vector<std::string> switches,
                                       const std::vector<std::string>& mas) {
        switches.insert(switches.end(), mas.begin(), mas.end());
        auto emulador = std::make_unique<TEmulador>(std::move(switches));
        Apuntar(emulador->Direccion());
        return emulador;
    }
    std::string Fila() {
        return Valor(
            "select NUM_MARCAJES_ULTIMA_DESCARGA || '|' || coalesce(MENSAJE_ERROR_ULTIMA_DESCARGA, '') "
            "from TERMINALES");
    }
};

TEST_F(CliTerminalCampo, NothingNewIsAnEmptyDownloadForDownloadAndSync) {
    TEmulador emulador({"--generate", "3"});
    Apuntar(emulador.Direccion());
    TResultadoProceso r = Cli({"download", "1"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(Fila(), "3|");
    for (const char* orden : {"download", "sync"}) {
        SCOPED_TRACE(orden);
        r = std::string(orden) == "sync" ? Cli({"sync", "--terminal", "1"}) : Cli({"download", "1"});
        EXPECT_EQ(Fila(), "0|") << r.errores;
        EXPECT_EQ(r.errores.find("Error al obtener"), std::string::npos) << r.errores;
    }
}

TEST_F(CliTerminalCampo, LongerRecordsAndAnUnsupportedSize) {
    {
        TEmulador emulador({"--generate", "30", "--record-size", "18"});
        Apuntar(emulador.Direccion());
        const TResultadoProceso r = Cli({"download", "1"});
        EXPECT_EQ(r.codigo, 0) << r.errores;
        EXPECT_EQ(Fila(), "30|");
    }
    TEmulador emulador({"--generate", "30", "--record-size", "22"});
    Apuntar(emulador.Direccion());
    const TResultadoProceso r = Cli({"download", "1"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(Fila(), "-1|formato de registro no soportado (22 bytes)");
    EXPECT_EQ(Valor("select count(*) from MARCAJES"), "30");
}

TEST_F(CliTerminalCampo, CommunicationPasswordReadFromStandardInputAndNeverShown) {
    TEmulador emulador({"--generate", "4", "--password", "admin:s3creto"});
    Apuntar(emulador.Direccion());
    TResultadoProceso r = Cli({"download", "1"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.errores.find("may need a communication password"), std::string::npos) << r.errores;

    r = Cli({"terminal", "set", "1", "--clave-comunicacion", "-"}, "admin:mala\n");
    ASSERT_EQ(r.codigo, 0) << r.errores;
    r = Cli({"download", "1"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(Fila(), "-1|ERROR AL CONECTAR: EL TERMINAL HA RECHAZADO LA CLAVE DE COMUNICACIÓN");

    r = Cli({"terminal", "set", "1", "--clave-comunicacion", "-"}, "admin:s3creto\n");
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ((r.salida + r.errores).find("s3creto"), std::string::npos);
    EXPECT_EQ(Valor("select VALOR from CONFIGURACION where CODIGO = 'TERMINAL_1_CLAVE'").find("s3creto"),
              std::string::npos);
    r = Cli({"terminal", "test", "1"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    r = Cli({"download", "1"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(Fila(), "4|");

    r = Cli({"terminal", "set", "1", "--clave-comunicacion", ""});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_EQ(Valor("select count(*) from CONFIGURACION where CODIGO = 'TERMINAL_1_CLAVE'"), "0");
}

TEST_F(CliTerminalCampo, ClockShownWithItsDriftAndSetOnRequest) {
    TEmulador emulador({"--generate", "1", "--clock-offset", "3600"});
    Apuntar(emulador.Direccion());
    auto numeroTras = [](const std::string& texto, const std::string& marca) {
        const auto p = texto.find(marca);
        return p == std::string::npos ? -99999L : std::stol(texto.substr(p + marca.size()));
    };
    auto deriva = [&](const std::string& salida) { return numeroTras(salida, "Deriva:"); };
    TResultadoProceso r = Cli({"terminal", "clock", "1"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NEAR(deriva(r.salida), 3600, 2) << r.salida;
    r = Cli({"terminals", "--json"});
    EXPECT_NEAR(numeroTras(r.salida, "\"DERIVA_RELOJ_S\": "), 3600, 2) << r.salida;

    // A download beyond the threshold says so in its log line.
    r = Cli({"download", "1"});
    EXPECT_NE(r.errores.find("ahead of this machine's"), std::string::npos) << r.errores;

    r = Cli({"terminal", "clock", "1", "--set"}); // no terminal to answer the question: no
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NEAR(deriva(r.salida), 3600, 2) << r.salida;
    r = Cli({"terminal", "clock", "1", "--set", "--yes"});
    ASSERT_EQ(r.codigo, 0) << r.errores;
    EXPECT_NEAR(deriva(r.salida.substr(r.salida.rfind("Terminal:"))), 0, 2) << r.salida;
    r = Cli({"terminals", "--json"});
    EXPECT_NEAR(numeroTras(r.salida, "\"DERIVA_RELOJ_S\": "), 0, 2) << r.salida;
}

TEST_F(CliTerminalCampo, ConnectionFailuresTellTheirCause) {
    TEmulador emulador({"--generate", "1", "--device-id", "7"});
    struct TCaso {
        std::string conexion, direccion, fila, causa;
    };
    const std::string ruta = (carpeta / "ttyNADA").string();
    const vts::test::TPuertoSinEscucha puerto;
    const std::string rechaza = "127.0.0.1:" + std::to_string(puerto.Numero());
    const TCaso casos[] = {
        {"IP", rechaza, "-1|ERROR AL CONECTAR A LA IP " + rechaza + " (conexión rechazada)",
         "connection refused by " + rechaza},
        {"IP", "no-such-host.invalid",
         "-1|ERROR AL CONECTAR A LA IP no-such-host.invalid (nombre de equipo desconocido)",
         "host name not found"},
        {"IP", emulador.Direccion(),
         "-1|ERROR AL CONECTAR A LA IP " + emulador.Direccion() + " (el terminal no responde)",
         "no answer from terminal number 1"},
        {"COM", ruta, "-1|ERROR AL CONECTAR POR EL PUERTO " + ruta + " (el dispositivo no existe)",
         "serial device " + ruta + " does not exist"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.direccion);
        Apuntar(c.direccion, c.conexion);
        const TResultadoProceso r = Cli({"download", "1"});
        EXPECT_EQ(r.codigo, 1);
        EXPECT_EQ(Fila(), c.fila);
        EXPECT_NE(r.errores.find(c.causa), std::string::npos) << r.errores;
        if (c.conexion == "COM" || c.direccion == rechaza) { // quick to fail: the connection test too
            const TResultadoProceso prueba = Cli({"terminal", "test", "1"});
            EXPECT_NE(prueba.errores.find(c.causa), std::string::npos) << prueba.errores;
        }
    }
}

TEST_F(CliTerminalCampo, AnomalousAndCutShortDownloadsThroughTheEmulatorsSwitches) {
    struct TCaso {
        std::vector<std::string> switches;
        int codigo;
        std::string fila, log;
    };
    const TCaso casos[] = {
        {{"--duplicate-record"}, 0, "60|", "a record was delivered twice"},
        {{"--repeat-page", "1"}, 0, "85|", "a page repeated the previous one"},
        {{"--damage-page", "2"}, 1, "-1|Descarga incompleta: recibidos 25 de 60 marcajes", ""},
        {{"--inconsistent-page", "2"}, 1, "-1|Descarga incompleta: recibidos 25 de 60 marcajes", ""},
        {{"--empty-ret", "5"}, 0, "60|", ""},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.switches.front());
        Sql("delete from MARCAJES");
        const auto emulador = Iniciar(c.switches, {"--generate", "60"});
        const TResultadoProceso r = Cli({"download", "1"});
        EXPECT_EQ(r.codigo, c.codigo) << r.errores;
        EXPECT_EQ(Fila(), c.fila);
        if (!c.log.empty()) {
            EXPECT_NE(r.errores.find(c.log), std::string::npos) << r.errores;
        }
    }
}

TEST_F(CliTerminalCampo, AFullDownloadCutShortOrUnreadableIsAFailure) {
    struct TCaso {
        std::vector<std::string> switches;
        std::string error;
    };
    const TCaso casos[] = {
        {{"--damage-page", "2"}, "Descarga incompleta: recibidos 25 de 60 marcajes: 25 registros leídos"},
        {{"--record-size", "30"}, "formato de registro no soportado (30 bytes): 0 registros leídos"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.switches.front());
        const auto emulador = Iniciar(c.switches, {"--generate", "60"});
        const TResultadoProceso r = Cli({"download-all", "1"});
        EXPECT_EQ(r.codigo, 1);
        EXPECT_NE(r.errores.find(c.error), std::string::npos) << r.errores;
    }
}

TEST_F(CliTerminalCampo, CtrlCOrSigtermCancelsTheDownloadCleanly) {
    for (const int senal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(senal);
        TEmulador emulador({"--generate", "50"});
        Apuntar(emulador.Direccion());
        const TResultadoProceso r = Cli({"download", "1"}, {}, senal);
        EXPECT_EQ(r.codigo, 1);
        EXPECT_EQ(r.errores.find("terminate called"), std::string::npos) << r.errores;
        EXPECT_EQ(Fila(), "-1|Descarga cancelada");
        // Nothing cleared: the next download gets every record.
        const TResultadoProceso otra = Cli({"download", "1"});
        EXPECT_EQ(otra.codigo, 0) << otra.errores;
        EXPECT_EQ(Fila(), "50|");
        Sql("delete from MARCAJES");
    }
}

} // namespace

namespace {

// The emulator's state file: "person;type;time;1" for a record still new.
struct TMarcas {
    int total = 0, nuevos = 0;
};
TMarcas LeerMarcas(const std::filesystem::path& estado) {
    TMarcas m;
    std::ifstream entrada(estado);
    for (std::string linea; std::getline(entrada, linea);) {
        if (linea.empty()) continue;
        ++m.total;
        m.nuevos += linea.back() == '1';
    }
    return m;
}

std::string Incompleta(int recibidos, int anunciados) {
    return "Descarga incompleta: recibidos " + std::to_string(recibidos) + " de " +
           std::to_string(anunciados) + " marcajes";
}

// A terminal's delivery as a case: the emulator's switches and records, the first `almacenados` of
// them stored by an earlier download and no longer new on the terminal; then what the command
// leaves: the punches in the store, the records still new, the error (none: the command exits 0 and
// the row shows the count; otherwise it exits 1 and the row shows the error) and a line of its log.
struct TEntrega {
    std::vector<std::string> switches;
    int registros, almacenados;
    int guardados, nuevosDespues;
    std::string error = {}, log = {};
};

class CliEntregaTerminal : public CliTerminalCampo {
  protected:
    // The case's terminal, on a store without punches but the old records.
    void Preparar(const TEntrega& c, std::unique_ptr<TEmulador>& emulador) {
        Sql("delete from MARCAJES");
        Sql("update TERMINALES set NUM_MARCAJES_ULTIMA_DESCARGA = null, MENSAJE_ERROR_ULTIMA_DESCARGA = "
            "null");
        std::filesystem::remove(estado);
        if (c.almacenados > 0) {
            // Only the records after the first `almacenados` are still new on the terminal.
            std::ofstream marcas(estado);
            for (int i = 0; i < c.registros; ++i)
                marcas << 100 + i << ";0;2026-01-05 08:10:" << (10 + i % 40) << ";"
                       << (i >= c.almacenados ? 1 : 0) << "\n";
        }
        emulador =
            Iniciar(c.switches, {"--generate", std::to_string(c.registros), "--state", estado.string()});
        if (c.almacenados > 0) {
            // An earlier download stored the old ones.
            ASSERT_EQ(Cli({"download-all", "1"}).codigo, 0);
            Sql("delete from MARCAJES where ID in (select first " +
                std::to_string(c.registros - c.almacenados) + " ID from MARCAJES order by ID desc)");
            ASSERT_EQ(Valor("select count(*) from MARCAJES"), std::to_string(c.almacenados));
        }
    }
    // Runs `orden` on terminal 1 and checks what the case says it leaves.
    void Comprobar(const std::string& orden, const TEntrega& c) {
        const TResultadoProceso r = Cli({orden, "1"});
        EXPECT_EQ(r.codigo, c.error.empty() ? 0 : 1) << r.errores;
        EXPECT_EQ(Valor("select count(*) from MARCAJES"), std::to_string(c.guardados));
        EXPECT_EQ(LeerMarcas(estado).total, c.registros);
        EXPECT_EQ(LeerMarcas(estado).nuevos, c.nuevosDespues);
        if (orden == "download") {
            EXPECT_EQ(Fila(), c.error.empty() ? std::to_string(c.guardados) + "|" : "-1|" + c.error);
        } else {
            EXPECT_NE(r.errores.find(c.error), std::string::npos) << r.errores;
        }
        if (!c.log.empty()) {
            EXPECT_NE(r.errores.find(c.log), std::string::npos) << r.errores;
        }
    }
    void ComprobarEntregas(const std::string& orden, const std::vector<TEntrega>& casos) {
        for (const TEntrega& c : casos) {
            std::string nombre = orden;
            for (const auto& s : c.switches)
                nombre += " " + s;
            SCOPED_TRACE(nombre);
            std::unique_ptr<TEmulador> emulador;
            ASSERT_NO_FATAL_FAILURE(Preparar(c, emulador));
            Comprobar(orden, c);
        }
    }
    const std::filesystem::path estado = carpeta / "marcas.txt";
};

} // namespace

// A terminal's new-record marks are cleared only when it delivered every record it announced (and
// whatever it still had after them), each stored or found stored; an end before the announced count
// clears nothing, says so on the row and fails the command.
TEST_F(CliEntregaTerminal, ADownloadClearsTheMarksOnlyOfACompleteDelivery) {
    const std::string nadaBorrado = "no new-record mark is cleared";
    const std::vector<TEntrega> casos = {
        {{}, 60, 0, 60, 0},
        {{}, 0, 0, 0, 0}, // a quiet terminal: its end answers the extra page
        {{"--empty-ret", "0"}, 0, 0, 0, 0},
        {{"--reverse-order"}, 60, 0, 60, 0},
        // Two pages newest first, then the terminal's end: a clear of 50 would reach the other 50.
        {{"--reverse-order", "--end-after-pages", "2"}, 100, 0, 50, 100, Incompleta(50, 100), nadaBorrado},
        {{"--end-after-pages", "1"}, 60, 0, 25, 60, Incompleta(25, 60)},
        {{"--end-after-pages", "1", "--empty-ret", "0"}, 60, 0, 25, 60, Incompleta(25, 60)},
        // Records the count leaves out are asked for after it, stored and cleared with the others.
        {{"--announce-fewer", "10"}, 60, 0, 60, 0},
        {{"--announce-fewer", "60"}, 60, 0, 60, 0},
        {{"--announce-more", "10"}, 60, 0, 60, 60, Incompleta(60, 70)},
        // Old records handed out as new: the store has them, so no clear could be right.
        {{"--new-as-all"}, 60, 59, 60, 1, "", "records past the announced count were stored already"},
    };
    ComprobarEntregas("download", casos);
}

// The full download clears nothing, but an end before its count is a failure too.
TEST_F(CliEntregaTerminal, AFullDownloadClearsNothingAndFailsShortOfTheCount) {
    const std::vector<TEntrega> casos = {
        {{"--end-after-pages", "1"}, 60, 0, 25, 60, Incompleta(25, 60)},
        {{"--announce-fewer", "10"}, 60, 0, 60, 60},
        {{"--announce-more", "10"}, 60, 0, 60, 60, Incompleta(60, 70)},
    };
    ComprobarEntregas("download-all", casos);
}
