/*
 * Routes the web-service client's diagnostics to one replaceable sink, or to stderr prefixed by
 * their level when no sink is set.
 */
#include "DiagnosticoWS.h"

#include "Transporte.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vts::ws {
namespace {

// Guards sumidero, and is held only while copying or replacing it.
std::mutex mutexSumidero;
SumideroDiagnostico sumidero;

void Escribir(std::string_view nivel, std::string_view paso, std::string_view texto) {
    const std::string linea = std::string(paso) + " " + std::string(texto);
    // A copy, called without the lock: a sink may itself log, or replace the sink.
    SumideroDiagnostico destino;
    {
        std::lock_guard bloqueo(mutexSumidero);
        destino = sumidero;
    }
    if (destino) {
        destino(linea);
    } else {
        // Without a sink the line goes to stderr as "<level> <step> <text>"; nivel is a
        // string_view, so its length is passed explicitly.
        std::fprintf(stderr, "%.*s %s\n", static_cast<int>(nivel.size()), nivel.data(), linea.c_str());
    }
}

} // namespace

// Passing an empty function sends the output back to stderr.
void EstablecerSumideroDiagnostico(SumideroDiagnostico nuevo) {
    std::lock_guard bloqueo(mutexSumidero);
    sumidero = std::move(nuevo);
}

namespace diagnostico {
void Error(std::string_view paso, std::string_view texto) {
    Escribir("error", paso, texto);
}
void Aviso(std::string_view paso, std::string_view texto) {
    Escribir("aviso", paso, texto);
}
void Info(std::string_view paso, std::string_view texto) {
    Escribir("info", paso, texto);
}
} // namespace diagnostico

} // namespace vts::ws
