// veltiempo-sim: the VelTiempo service simulator as a process, for demos and manual runs.
#include "Simulador.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

using namespace vts::sim;

namespace {

// Printed as is by --help; the fault names here are the ones LeerFallo accepts.
const char* kAyuda = R"(usage: veltiempo-sim [options]
  --host ADDR            address to listen on (default 127.0.0.1)
  --port N               port (default 0: chosen; printed as "PORT <n>")
  --name NAME            certificate name, repeatable (default localhost and 127.0.0.1)
  --cert FILE --key FILE use this certificate and key instead of making one
  --cert-out FILE        write the certificate in use (PEM), for clients to trust
  --company ID:CTRL:NAME accepted company codes, repeatable (none: any accepted)
  --terminal CODE:NAME[:0|1]  terminal listed by getTerminals, repeatable
  --version V            version answered by getVersion (default 2020.02.21)
  --refuse-person P:MSG  punches of person P are answered with MSG instead of OK
  --log FILE             append every request received
  --punches-out FILE     append every punch answered, one per line (tab-separated)
  --fault F              none|500|404|garbage|empty|error|error-no-message|no-result|html|dtd
                         (html: status 200 with an HTML page as text/html; dtd: the right answer
                         behind a document type declaration)
  --body TEXT            answer every request with status 200 and this body
  --delay-ms N           wait before every answer
  --trickle-ms N         send each answer one byte at a time, N ms apart
  --omit-every K         leave every K-th punch of a batch out of the answer
  --fail-save N          answer the N-th savePunches request with status 500
  --answer-half          answer only the first half of each batch's punches (the rest unanswered)
  --repeat-verdicts N    name each punch of a savePunches answer N times over
)";

// An unknown name throws, and main reports it with exit status 2; the fixed-body fault has no name
// here and is set by --body.
EFallo LeerFallo(const std::string& f) {
    if (f == "none") return EFallo::Ninguno;
    if (f == "500") return EFallo::Estado500;
    if (f == "404") return EFallo::Estado404;
    if (f == "garbage") return EFallo::CuerpoBasura;
    if (f == "empty") return EFallo::CuerpoVacio;
    if (f == "error") return EFallo::ErrorConMensaje;
    if (f == "error-no-message") return EFallo::ErrorSinMensaje;
    if (f == "no-result") return EFallo::SinResultado;
    if (f == "html") return EFallo::PaginaHtml;
    if (f == "dtd") return EFallo::ConDTD;
    throw std::invalid_argument("unknown fault: " + f);
}

// "a:b:rest" split at its first `n` colons; the last piece keeps any further colons.
std::vector<std::string> Partir(const std::string& v, int n) {
    std::vector<std::string> piezas;
    std::size_t desde = 0;
    for (int i = 0; i < n; ++i) {
        auto pos = v.find(':', desde);
        if (pos == std::string::npos) break;
        piezas.push_back(v.substr(desde, pos - desde));
        desde = pos + 1;
    }
    piezas.push_back(v.substr(desde));
    return piezas;
}

// Options apply in order and later ones override: --fault after --body replaces the fault but
// keeps the body text.
TConfigSimulador LeerOpciones(int argc, char** argv) {
    TConfigSimulador c;
    bool nombresDados = false;
    for (int i = 1; i < argc; ++i) {
        const std::string op = argv[i];
        // Exits at once, even after other options, before the simulator is built.
        if (op == "--help" || op == "-h") {
            std::fputs(kAyuda, stdout);
            std::exit(0);
        }
        // The only option without a value; every other option takes the next argument.
        if (op == "--answer-half") {
            c.mitadLote = true;
            continue;
        }
        if (i + 1 >= argc) throw std::invalid_argument("missing value for " + op);
        const std::string v = argv[++i];
        if (op == "--host")
            c.direccion = v;
        else if (op == "--port")
            c.puerto = std::stoi(v);
        else if (op == "--name") {
            // The first --name drops the default names; later ones add to the list.
            if (!nombresDados) c.nombresCertificado.clear();
            nombresDados = true;
            c.nombresCertificado.push_back(v);
        } else if (op == "--cert")
            c.ficheroCertificado = v;
        else if (op == "--key")
            c.ficheroClave = v;
        else if (op == "--cert-out")
            c.salidaCertificado = v;
        else if (op == "--company") {
            auto p = Partir(v, 2);
            // Exactly three pieces: "1:2" fails, while the name may contain colons.
            if (p.size() != 3) throw std::invalid_argument("--company wants ID:CTRL:NAME");
            c.empresas.push_back({p[0], p[1], p[2]});
        } else if (op == "--terminal") {
            auto p = Partir(v, 2);
            if (p.size() < 2) throw std::invalid_argument("--terminal wants CODE:NAME[:0|1]");
            // Active unless the third piece is exactly "0": "T1:Hall" and "T1:Hall:" both give an
            // active terminal.
            c.terminales.push_back({p[0], p[1], p.size() < 3 || p[2] != "0"});
        } else if (op == "--version")
            c.version = v;
        else if (op == "--refuse-person") {
            // The message may contain colons; a person given twice keeps the last message.
            auto p = Partir(v, 1);
            if (p.size() != 2) throw std::invalid_argument("--refuse-person wants P:MSG");
            c.personasRechazadas[p[0]] = p[1];
        } else if (op == "--log")
            c.ficheroRegistro = v;
        else if (op == "--punches-out")
            c.ficheroMarcajes = v;
        else if (op == "--fault")
            c.fallo = LeerFallo(v);
        else if (op == "--body") {
            c.fallo = EFallo::CuerpoFijo;
            c.cuerpoFijo = v;
        } else if (op == "--delay-ms")
            c.retardoMs = std::stoi(v);
        else if (op == "--trickle-ms")
            c.goteoMsPorByte = std::stoi(v);
        else if (op == "--omit-every")
            c.omitirCadaK = std::stoi(v);
        else if (op == "--fail-save")
            c.fallarEnvioN = std::stoi(v);
        else if (op == "--repeat-verdicts")
            c.repetirVeredictos = std::max(1, std::stoi(v));
        else
            throw std::invalid_argument("unknown option " + op);
    }
    return c;
}

} // namespace

// Bad values for numeric options make std::stoi throw, which the catch below reports like any
// other option error.
int main(int argc, char** argv) {
    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGINT);
    sigaddset(&senales, SIGTERM);
    // The mask is inherited by threads created later, so the server thread never takes these
    // signals and sigwait receives them.
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);
    // A client that closes its socket mid-answer makes the write fail instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        TSimuladorVelTiempo simulador(LeerOpciones(argc, argv));
        const int puerto = simulador.Iniciar();
        // Flushed at once so a parent reading a pipe learns the port before any request.
        std::printf("PORT %d\n", puerto);
        std::fflush(stdout);
        int senal = 0;
        // Blocks until SIGINT or SIGTERM arrives.
        sigwait(&senales, &senal);
        simulador.Detener();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltiempo-sim: %s\n", e.what());
        // Exit status 2 covers bad options as well as a failed start.
        return 2;
    }
    return 0;
}
