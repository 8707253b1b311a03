#pragma once
// What the VelTiempo service simulator knows and how it misbehaves, and what it records.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vts::sim {

struct TEmpresaSim {
    std::string id, ctrl, nombre;
};

struct TTerminalSim {
    std::string codigo, nombre;
    bool activo = true;
};

// Applies to every operation while set.
enum class EFallo {
    Ninguno,
    Estado500,       // status 500 with an XML error body
    Estado404,       // status 404 with a short body
    CuerpoBasura,    // status 200, a body that is not XML
    CuerpoVacio,     // status 200, empty body
    CuerpoFijo,      // status 200, `cuerpoFijo` byte for byte
    ErrorConMensaje, // error "true" with an errorMessage
    ErrorSinMensaje, // error "true", no errorMessage element
    SinResultado,    // error "false" but no result element
    PaginaHtml,      // status 200, an HTML page (text/html), as a proxy or a captive portal sends
    ConDTD,          // status 200, the right answer behind a document type declaration
};

struct TConfigSimulador {
    std::string direccion = "127.0.0.1";
    int puerto = 0; // 0: chosen by the system
    // Certificate made at start for these names, unless both files are given.
    std::vector<std::string> nombresCertificado{"localhost", "127.0.0.1"};
    std::string ficheroCertificado, ficheroClave;
    std::string salidaCertificado; // the certificate in use is written here (PEM)

    std::vector<TEmpresaSim> empresas;    // empty: any company codes accepted
    std::vector<TTerminalSim> terminales; // empty: any terminal code accepted by savePunches
    std::string version = "2020.02.21";
    std::map<std::string, std::string> personasRechazadas; // personId -> verdict instead of "OK"

    EFallo fallo = EFallo::Ninguno;
    std::string cuerpoFijo;
    int retardoMs = 0;         // wait before every answer (cut short when the simulator stops)
    int goteoMsPorByte = 0;    // the answer's body is sent one byte at a time, this long apart
    int omitirCadaK = 0;       // the k-th, 2k-th... punch of each batch is left out of the answer
    int fallarEnvioN = 0;      // the N-th savePunches request (from 1) gets status 500, nothing recorded
    bool mitadLote = false;    // only the first half of each batch's punches is answered (rounded down)
    int repetirVeredictos = 1; // each verdict element of a savePunches answer this many times

    std::string ficheroRegistro; // every request received, appended
    std::string ficheroMarcajes; // every punch answered, one per line, appended
};

struct TPeticionRegistrada {
    std::string metodo, ruta, version;
    std::vector<std::pair<std::string, std::string>> cabeceras;
    std::string cuerpo;
    bool sesionReanudada = false; // the client resumed an earlier TLS session (no full handshake)
    int puertoCliente = 0;        // the client's port: requests over one connection share it
};

struct TMarcajeRecibido {
    std::string terminal, id, personId, punchType, fecha, hora, veredicto;
};

} // namespace vts::sim
