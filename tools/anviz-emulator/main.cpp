// anviz-emulator: a TC_B terminal on a loopback TCP port or a pseudo-terminal, for tests and demos.
#include "EmuladorAnviz.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

using namespace vts::anviz;

namespace {

TEmuladorAnviz* gEmulador = nullptr;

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

template <typename T> bool Numero(const char* texto, T& valor) {
    const std::string_view t(texto);
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), valor);
    return !t.empty() && ec == std::errc() && fin == t.data() + t.size();
}

bool LeerOpciones(int argc, char** argv, TOpcionesEmulador& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* valor = i + 1 < argc ? argv[i + 1] : nullptr;
        auto conValor = [&](auto&& asignar) {
            if (!valor || !asignar(valor)) return false;
            ++i;
            return true;
        };
        bool ok = true;
        if (a == "--port")
            ok = conValor([&](const char* v) { return Numero(v, o.puerto); });
        else if (a == "--pty")
            o.pty = true;
        else if (a == "--device-id")
            ok = conValor([&](const char* v) { return Numero(v, o.idDispositivo); });
        else if (a == "--records")
            ok = conValor([&](const char* v) { return (o.ficheroRegistros = v), true; });
        else if (a == "--generate")
            ok = conValor([&](const char* v) { return Numero(v, o.generar) && o.generar >= 0; });
        else if (a == "--state")
            ok = conValor([&](const char* v) { return (o.ficheroEstado = v), true; });
        else if (a == "--drop-after")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.cortarTrasRegistros) && o.fallos.cortarTrasRegistros >= 0;
            });
        else if (a == "--refuse-start")
            o.fallos.rechazarInicio = true;
        else if (a == "--refuse-clear")
            o.fallos.rechazarBorrado = true;
        else if (a == "--delay-ms")
            ok = conValor(
                [&](const char* v) { return Numero(v, o.fallos.msRetardo) && o.fallos.msRetardo >= 0; });
        else if (a == "--page-delay-ms")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.msRetardoPagina) && o.fallos.msRetardoPagina >= 0;
            });
        else if (a == "--garbage")
            o.fallos.basura = true;
        else if (a == "--bad-crc")
            o.fallos.crcErroneo = true;
        else if (a == "--add-during-download")
            ok = conValor([&](const char* v) {
                return (o.fallos.agregarDuranteDescarga = LeerLineaMarcaje(v)).has_value();
            });
        else if (a == "--empty-ret")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.retVacio) &&
                       (o.fallos.retVacio == 0 || o.fallos.retVacio == 1 || o.fallos.retVacio == 5);
            });
        else if (a == "--record-size")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.tamRegistro) && o.fallos.tamRegistro >= 14 &&
                       o.fallos.tamRegistro <= 60;
            });
        else if (a == "--password")
            ok = conValor([&](const char* v) {
                const std::string_view t(v);
                const auto dosPuntos = t.find(':');
                if (dosPuntos == std::string_view::npos || dosPuntos + 1 == t.size()) return false;
                o.fallos.usuario = t.substr(0, dosPuntos);
                o.fallos.clave = t.substr(dosPuntos + 1);
                return true;
            });
        else if (a == "--clock-offset")
            ok = conValor([&](const char* v) { return Numero(v, o.fallos.desfaseReloj); });
        else if (a == "--damage-page")
            ok = conValor(
                [&](const char* v) { return Numero(v, o.fallos.paginaDanada) && o.fallos.paginaDanada > 0; });
        else if (a == "--duplicate-record")
            o.fallos.registroDuplicado = true;
        else if (a == "--extra-records")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.registrosDeMas) && o.fallos.registrosDeMas >= 0;
            });
        else if (a == "--announce-fewer" || a == "--announce-more")
            ok = conValor([&](const char* v) {
                int n = 0;
                if (!Numero(v, n) || n < 0) return false;
                o.fallos.registrosDeMas = a == "--announce-fewer" ? n : -n;
                return true;
            });
        else if (a == "--reverse-order")
            o.fallos.ordenInverso = true;
        else if (a == "--end-after-pages")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.finTrasPaginas) && o.fallos.finTrasPaginas > 0;
            });
        else if (a == "--new-as-all")
            o.fallos.nuevosComoTodos = true;
        else if (a == "--repeat-page")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.repetirPagina) && o.fallos.repetirPagina > 0;
            });
        else if (a == "--inconsistent-page")
            ok = conValor([&](const char* v) {
                return Numero(v, o.fallos.paginaIncoherente) && o.fallos.paginaIncoherente > 0;
            });
        else
            ok = false;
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
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUso;
        return 0;
    }
    if (!LeerOpciones(argc, argv, opciones)) return 2;
    try {
        TEmuladorAnviz emulador(opciones);
        gEmulador = &emulador;
        struct sigaction accion {};
        accion.sa_handler = AlRecibirSenal;
        sigemptyset(&accion.sa_mask);
        sigaction(SIGINT, &accion, nullptr);
        sigaction(SIGTERM, &accion, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        if (opciones.pty)
            std::printf("PTY %s\n", emulador.RutaPty().c_str());
        else
            std::printf("PORT %u\n", static_cast<unsigned>(emulador.Puerto()));
        std::fflush(stdout);
        emulador.Ejecutar();
        gEmulador = nullptr;
    } catch (const std::exception& e) {
        std::cerr << "anviz-emulator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
