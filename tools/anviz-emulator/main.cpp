// anviz-emulator: a TC_B terminal on a loopback TCP port or a pseudo-terminal, for tests and demos.
#include "EmuladorAnviz.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

using namespace vts::anviz;

namespace {

// Lets the signal handler reach the running emulator; Detener only stores an atomic and writes one
// byte, which a signal handler may do.
TEmuladorAnviz* gEmulador = nullptr;

// C linkage, as expected of a function installed with sigaction.
extern "C" void AlRecibirSenal(int) {
    if (gEmulador) gEmulador->Detener();
}

constexpr const char* kUso =
    "usage: anviz-emulator [--port N | --pty] [--device-id N]\n"
    "                      [--records FILE | --generate N] [--state FILE]\n"
    "                      [--drop-after K] [--refuse-start] [--refuse-clear] [--delay-ms N]\n"
    "                      [--page-delay-ms N]\n"
    "                      [--garbage] [--bad-crc] [--add-during-download \"person;type;yyyy-mm-dd "
    "hh:nn:ss\"]\n"
    "                      [--empty-ret 0|1|5] [--record-size 14|18] [--password USER:PASS]\n"
    "                      [--clock-offset SECONDS] [--damage-page K] [--duplicate-record]\n"
    "                      [--extra-records N] [--new-as-all] [--repeat-page K] [--inconsistent-page K]\n"
    "                      [--reverse-order] [--end-after-pages K] [--announce-fewer N]\n"
    "                      [--announce-more N]\n"
    "Prints \"PORT <n>\" or \"PTY <path>\" once listening; stops on SIGINT or SIGTERM.\n"
    "--delay-ms: every answer is sent after N ms; --page-delay-ms: answers to download pages (0x40)\n"
    "  after N ms more, as a terminal that takes that long to read a page from its memory.\n"
    "--empty-ret: RET of a download page with no records (default 1, as real units; 0 = success, count 0).\n"
    "--password: commands are refused until a sign-in (0x04) with this user and password.\n"
    "--clock-offset: the terminal clock runs this many seconds ahead (negative: behind); 0x39 sets it.\n"
    "--damage-page K: download page K arrives with a broken CRC, and so does its resend.\n"
    "--duplicate-record: the first page delivers its first record again in place of its last one.\n"
    "--extra-records N: the record counts announce N records fewer than are delivered.\n"
    "--new-as-all: a download of the new records delivers every record.\n"
    "--repeat-page K: the page after page K repeats page K.\n"
    "--inconsistent-page K: page K announces one record more than it holds.\n"
    "--reverse-order: download pages hand the records out newest first (a clear of N new records still\n"
    "  takes the first N in storage order).\n"
    "--end-after-pages K: after K pages of a download every further page is empty (RET as --empty-ret).\n"
    "--announce-fewer N: the record counts announce N records fewer than it holds (--extra-records N).\n"
    "--announce-more N: the record counts announce N records more than it holds.\n"
    "Records file: one \"person;type;yyyy-mm-dd hh:nn:ss\" per line, all new; type is the record-type "
    "byte.\n";

// from_chars must consume the whole text: "12x", "", "+5" and out-of-range values (such as "300"
// for a uint8_t, or "-1" for an unsigned type) all return false.
template <typename T> bool Numero(const char* texto, T& valor) {
    const std::string_view t(texto);
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), valor);
    return !t.empty() && ec == std::errc() && fin == t.data() + t.size();
}

// Reads an option's value into its field; false when the value is not one the option takes.
using TLectorValor = std::function<bool(const char*)>;

// A whole number within [minimo, maximo].
template <typename T>
TLectorValor Entero(T& destino, T minimo = std::numeric_limits<T>::min(),
                    T maximo = std::numeric_limits<T>::max()) {
    // Captures the destination by reference, so the reader must not outlive the options object it
    // was built for. Example: Entero(o.generar, 0) given "-5" returns false and leaves o.generar
    // unchanged.
    return [&destino, minimo, maximo](const char* v) {
        T n{};
        if (!Numero(v, n) || n < minimo || n > maximo) return false;
        destino = n;
        return true;
    };
}

TLectorValor Texto(std::string& destino) {
    // Accepts any text, an empty one included; the comma expression assigns and then yields true.
    return [&destino](const char* v) { return (destino = v), true; };
}

// "USER:PASS" with a password (which may hold further colons).
TLectorValor Credenciales(TFallosEmulador& f) {
    return [&f](const char* v) {
        const std::string_view t(v);
        const auto dosPuntos = t.find(':');
        // Splits at the first colon, so "admin:a:b" gives user "admin" and password "a:b". A
        // missing colon or an empty password is rejected, but an empty user (":x") passes.
        if (dosPuntos == std::string_view::npos || dosPuntos + 1 == t.size()) return false;
        f.usuario = t.substr(0, dosPuntos);
        f.clave = t.substr(dosPuntos + 1);
        return true;
    };
}

// An option: a switch sets its flag; any other takes the next argument as its value.
struct TOpcion {
    std::string_view nombre;
    // When set, the option is a switch and its value reader is never called.
    bool* interruptor = nullptr;
    TLectorValor lector;
};

std::vector<TOpcion> Opciones(TOpcionesEmulador& o) {
    TFallosEmulador& f = o.fallos;
    // --extra-records and --announce-fewer write the same field, and --announce-more stores its
    // value negated there, so the last of these on the command line wins.
    return {
        {"--port", nullptr, Entero(o.puerto)},
        {"--pty", &o.pty, {}},
        {"--device-id", nullptr, Entero(o.idDispositivo)},
        {"--records", nullptr, Texto(o.ficheroRegistros)},
        {"--generate", nullptr, Entero(o.generar, 0)},
        {"--state", nullptr, Texto(o.ficheroEstado)},
        {"--drop-after", nullptr, Entero(f.cortarTrasRegistros, 0)},
        {"--refuse-start", &f.rechazarInicio, {}},
        {"--refuse-clear", &f.rechazarBorrado, {}},
        {"--delay-ms", nullptr, Entero(f.msRetardo, 0)},
        {"--page-delay-ms", nullptr, Entero(f.msRetardoPagina, 0)},
        {"--garbage", &f.basura, {}},
        {"--bad-crc", &f.crcErroneo, {}},
        {"--add-during-download", nullptr,
         [&f](const char* v) { return (f.agregarDuranteDescarga = LeerLineaMarcaje(v)).has_value(); }},
        {"--empty-ret", nullptr,
         [&f](const char* v) {
             std::uint8_t ret = 0;
             // Parsed as an 8-bit number, so "256" fails in from_chars before the check for 0, 1
             // or 5.
             if (!Numero(v, ret) || (ret != 0 && ret != 1 && ret != 5)) return false;
             f.retVacio = ret;
             return true;
         }},
        {"--record-size", nullptr, Entero(f.tamRegistro, std::size_t{14}, std::size_t{60})},
        {"--password", nullptr, Credenciales(f)},
        {"--clock-offset", nullptr, Entero(f.desfaseReloj)},
        {"--damage-page", nullptr, Entero(f.paginaDanada, 1)},
        {"--duplicate-record", &f.registroDuplicado, {}},
        {"--extra-records", nullptr, Entero(f.registrosDeMas, 0)},
        {"--announce-fewer", nullptr, Entero(f.registrosDeMas, 0)},
        {"--announce-more", nullptr,
         [&f](const char* v) {
             int n = 0;
             if (!Numero(v, n) || n < 0) return false;
             // Stored negative: for example, --announce-more 3 makes the counts announce three
             // records more than the terminal holds.
             f.registrosDeMas = -n;
             return true;
         }},
        {"--reverse-order", &f.ordenInverso, {}},
        {"--end-after-pages", nullptr, Entero(f.finTrasPaginas, 1)},
        {"--new-as-all", &f.nuevosComoTodos, {}},
        {"--repeat-page", nullptr, Entero(f.repetirPagina, 1)},
        {"--inconsistent-page", nullptr, Entero(f.paginaIncoherente, 1)},
    };
}

bool LeerOpciones(int argc, char** argv, TOpcionesEmulador& o) {
    const std::vector<TOpcion> opciones = Opciones(o);
    // Arguments are read left to right; a repeated option simply overwrites the earlier value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const auto it =
            std::find_if(opciones.begin(), opciones.end(), [&](const TOpcion& op) { return op.nombre == a; });
        // An unknown option, or a valued option that is last with nothing after it, makes ok false
        // and prints the usage.
        bool ok = it != opciones.end();
        if (ok && it->interruptor)
            *it->interruptor = true;
        else if (ok)
            ok = i + 1 < argc && it->lector(argv[++i]);
        if (!ok) {
            std::cerr << "anviz-emulator: bad or incomplete option " << a << "\n" << kUso;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TOpcionesEmulador opciones;
    // Help is recognised only as the first argument; later on it counts as an unknown option and
    // exits with 2.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUso;
        return 0;
    }
    // Exit codes: 2 for bad options, 1 when the emulator cannot start, 0 after a normal stop.
    if (!LeerOpciones(argc, argv, opciones)) return 2;
    try {
        TEmuladorAnviz emulador(opciones);
        gEmulador = &emulador;
        // Handlers are installed only once the emulator exists and gEmulador points to it, so the
        // handler never finds a half-built object.
        struct sigaction accion {};
        // sa_flags stays 0 (no SA_RESTART), so a signal makes poll fail with EINTR and the serving
        // loops see the stop.
        accion.sa_handler = AlRecibirSenal;
        sigemptyset(&accion.sa_mask);
        sigaction(SIGINT, &accion, nullptr);
        sigaction(SIGTERM, &accion, nullptr);
        // Ignored so a write to a pty whose reader has gone cannot kill the process.
        std::signal(SIGPIPE, SIG_IGN);
        if (opciones.pty)
            std::printf("PTY %s\n", emulador.RutaPty().c_str());
        else
            std::printf("PORT %u\n", static_cast<unsigned>(emulador.Puerto()));
        // Flushed at once, since stdout is fully buffered when a parent process reads it through a
        // pipe and waits for this line.
        std::fflush(stdout);
        emulador.Ejecutar();
        // Cleared before the emulator is destroyed at the end of the try block, so a late signal
        // finds no pointer.
        gEmulador = nullptr;
    } catch (const std::exception& e) {
        std::cerr << "anviz-emulator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
