#pragma once
// Runs a program of the build (bin/) and captures its exit status and output.
#include <string>
#include <vector>

namespace vts::test {

struct Resultado {
    int codigo = -1;
    std::string salida;  // stdout
    std::string errores; // stderr
};

// `entrada` is fed on stdin. The program is looked for beside the running test. With
// `senalPendiente`, that signal is already waiting, blocked, when the program starts (a blocked,
// pending signal survives exec), so the program meets it at its first look with no timing race.
Resultado Ejecutar(const std::string& programa, const std::vector<std::string>& args,
                   const std::string& entrada = {}, int senalPendiente = 0);

} // namespace vts::test
