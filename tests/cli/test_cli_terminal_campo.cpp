// The terminal commands against terminals as real sites have them: nothing new, a communication
// password, a drifting clock, causes of a failed connection, anomalous and cut-short downloads, and
// Ctrl-C during a download. The emulator runs as its own program, driven by its switches.
#include "PruebaCli.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using vts::test::Ejecutar;
using vts::test::TResultadoProceso;

namespace {

// anviz-emulator as a child process, stopped when this goes.
class TEmulador {
  public:
    explicit TEmulador(std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.begin(), {VTS_ANVIZ_EMULATOR, "--port", "0"});
        int tubo[2];
        if (::pipe(tubo) != 0) return;
        posix_spawn_file_actions_t acciones;
        posix_spawn_file_actions_init(&acciones);
        posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&acciones, tubo[0]);
        std::vector<char*> argv;
        for (auto& a : argumentos)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &acciones, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&acciones);
        ::close(tubo[1]);
        if (FILE* salida = ::fdopen(tubo[0], "r")) {
            char linea[64] = {};
            if (std::fgets(linea, sizeof linea, salida) && std::string(linea).rfind("PORT ", 0) == 0)
                direccion_ = "127.0.0.1:" + std::to_string(std::stoi(linea + 5));
            std::fclose(salida);
        }
    }
    ~TEmulador() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Direccion() const { return direccion_; }

  private:
    pid_t pid_ = -1;
    std::string direccion_;
};

class CliTerminalCampo : public vts::test::TPruebaCli {
  protected:
    void SetUp() override {
        Sql("insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO, TIPO_TERMINAL, "
            "ID_TERMINAL, TIPO_CONEXION) values (1, 'T1', 'Entrada', 'S', 'ANVIZ', '1', 'IP')");
    }
    void Apuntar(const std::string& direccion, const std::string& conexion = "IP") {
        Sql("update TERMINALES set TIPO_CONEXION = '" + conexion + "', DIRECCION_CONEXION = '" + direccion +
            "'");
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
        auto argumentos = c.switches;
        argumentos.insert(argumentos.end(), {"--generate", "60"});
        TEmulador emulador(argumentos);
        Apuntar(emulador.Direccion());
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
        auto argumentos = c.switches;
        argumentos.insert(argumentos.end(), {"--generate", "60"});
        TEmulador emulador(argumentos);
        Apuntar(emulador.Direccion());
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

} // namespace

// A terminal's new-record marks are cleared only when it delivered every record it announced (and
// whatever it still had after them), each stored or found stored; an end before the announced count
// clears nothing, says so on the row and fails the command. The full download keeps the same rule.
TEST_F(CliTerminalCampo, WhatEachTerminalDeliveryStoresClearsAndExitsWith) {
    struct TCaso {
        std::vector<std::string> switches;
        int registros;
        int almacenados; // old records already in the store (the first ones of the terminal)
        std::string orden;
        int guardados, nuevosDespues, codigo;
        std::string fila, log;
    };
    const TCaso casos[] = {
        {{}, 60, 0, "download", 60, 0, 0, "60|", ""},
        {{}, 0, 0, "download", 0, 0, 0, "0|", ""}, // a quiet terminal: its end answers the extra page
        {{"--empty-ret", "0"}, 0, 0, "download", 0, 0, 0, "0|", ""},
        {{"--reverse-order"}, 60, 0, "download", 60, 0, 0, "60|", ""},
        // Two pages newest first, then the terminal's end: a clear of 50 would reach the other 50.
        {{"--reverse-order", "--end-after-pages", "2"},
         100,
         0,
         "download",
         50,
         100,
         1,
         "-1|Descarga incompleta: recibidos 50 de 100 marcajes",
         "no new-record mark is cleared"},
        {{"--end-after-pages", "1"},
         60,
         0,
         "download",
         25,
         60,
         1,
         "-1|Descarga incompleta: recibidos 25 de 60 marcajes",
         ""},
        {{"--end-after-pages", "1", "--empty-ret", "0"},
         60,
         0,
         "download",
         25,
         60,
         1,
         "-1|Descarga incompleta: recibidos 25 de 60 marcajes",
         ""},
        // Records the count leaves out are asked for after it, stored and cleared with the others.
        {{"--announce-fewer", "10"}, 60, 0, "download", 60, 0, 0, "60|", ""},
        {{"--announce-fewer", "60"}, 60, 0, "download", 60, 0, 0, "60|", ""},
        {{"--announce-more", "10"},
         60,
         0,
         "download",
         60,
         60,
         1,
         "-1|Descarga incompleta: recibidos 60 de 70 marcajes",
         ""},
        // Old records handed out as new: the store has them, so no clear could be right.
        {{"--new-as-all"},
         60,
         59,
         "download",
         60,
         1,
         0,
         "60|",
         "records past the announced count were stored already"},
        // The full download clears nothing, but an end before its count is a failure too.
        {{"--end-after-pages", "1"},
         60,
         0,
         "download-all",
         25,
         60,
         1,
         "",
         "Descarga incompleta: recibidos 25 de 60 marcajes"},
        {{"--announce-fewer", "10"}, 60, 0, "download-all", 60, 60, 0, "", ""},
        {{"--announce-more", "10"},
         60,
         0,
         "download-all",
         60,
         60,
         1,
         "",
         "Descarga incompleta: recibidos 60 de 70 marcajes"},
    };
    for (const TCaso& c : casos) {
        std::string nombre = c.orden;
        for (const auto& s : c.switches)
            nombre += " " + s;
        SCOPED_TRACE(nombre);
        Sql("delete from MARCAJES");
        Sql("update TERMINALES set NUM_MARCAJES_ULTIMA_DESCARGA = null, MENSAJE_ERROR_ULTIMA_DESCARGA = "
            "null");
        const auto estado = carpeta / "marcas.txt";
        std::filesystem::remove(estado);
        if (c.almacenados > 0) {
            // Only the records after the first `almacenados` are still new on the terminal.
            std::ofstream marcas(estado);
            for (int i = 0; i < c.registros; ++i)
                marcas << 100 + i << ";0;2026-01-05 08:10:" << (10 + i % 40) << ";"
                       << (i >= c.almacenados ? 1 : 0) << "\n";
        }
        auto argumentos = c.switches;
        argumentos.insert(argumentos.end(),
                          {"--generate", std::to_string(c.registros), "--state", estado.string()});
        TEmulador emulador(argumentos);
        Apuntar(emulador.Direccion());
        if (c.almacenados > 0) {
            // An earlier download stored the old ones.
            ASSERT_EQ(Cli({"download-all", "1"}).codigo, 0);
            Sql("delete from MARCAJES where ID in (select first " +
                std::to_string(c.registros - c.almacenados) + " ID from MARCAJES order by ID desc)");
            ASSERT_EQ(Valor("select count(*) from MARCAJES"), std::to_string(c.almacenados));
        }
        const TResultadoProceso r = Cli({c.orden, "1"});
        EXPECT_EQ(r.codigo, c.codigo) << r.errores;
        EXPECT_EQ(Valor("select count(*) from MARCAJES"), std::to_string(c.guardados));
        EXPECT_EQ(LeerMarcas(estado).total, c.registros);
        EXPECT_EQ(LeerMarcas(estado).nuevos, c.nuevosDespues);
        if (c.orden == "download") {
            EXPECT_EQ(Fila(), c.fila);
        }
        if (!c.log.empty()) {
            EXPECT_NE(r.errores.find(c.log), std::string::npos) << r.errores;
        }
    }
}
