// vts-bench SCENARIO --key value ...: runs one benchmark scenario in this process. bench/run
// starts the emulator and the simulator, calls the scenarios in turn and writes the report.
#include "Escenarios.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <map>

using namespace vts::bench;

int main(int argc, char** argv) {
    const std::map<std::string, std::function<void(const TOpciones&)>> escenarios{
        {"crear-bd", CrearBD},
        {"descarga", Descarga},
        {"paginas", Paginas},
        {"insercion", Insercion},
        {"consultas", Consultas},
        {"envio", Envio},
        {"transporte", Transporte},
        {"transporte-motor", TransporteMotor},
        {"relleno", Relleno},
        {"estado", Estado},
        {"busqueda", Busqueda},
        {"bloqueo", Bloqueo},
        {"bloqueo-titular", BloqueoTitular},
        {"informe", Informe},
    };
    if (argc < 2 || !escenarios.count(argv[1])) {
        std::fprintf(stderr, "usage: vts-bench SCENARIO [--key value]...\nscenarios:");
        for (const auto& [nombre, _] : escenarios)
            std::fprintf(stderr, " %s", nombre.c_str());
        std::fprintf(stderr, "\nsee bench/run for the options each one takes\n");
        return 2;
    }
    try {
        escenarios.at(argv[1])(TOpciones(argc, argv, 2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vts-bench %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
