#pragma once
// What every scenario shares: its options, its clock, its peak memory and where its figures go.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vts::bench {

// "--key value" pairs after the scenario name.
class TOpciones {
  public:
    TOpciones(int argc, char** argv, int desde);
    std::string Texto(const std::string& clave) const; // throws when missing
    std::string Texto(const std::string& clave, const std::string& defecto) const;
    int64_t Entero(const std::string& clave) const;
    int64_t Entero(const std::string& clave, int64_t defecto) const;

  private:
    std::map<std::string, std::string> valores_;
};

class TCronometro {
  public:
    TCronometro() : inicio_(std::chrono::steady_clock::now()) {}
    double Segundos() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
    }

  private:
    std::chrono::steady_clock::time_point inicio_;
};

// VmHWM of this process, in bytes.
int64_t PicoMemoria();
double Mediana(std::vector<double> v);

// The one-minute load average of the machine.
double CargaMedia();

// Appends "<--clave><sufijo> <valor>" to the --salida file (when given) and prints it; the figure
// itself (an empty `sufijo`) also gets "<--clave>.carga <load average>".
void Anotar(const TOpciones& op, const std::string& sufijo, double valor);

// Throws std::runtime_error with `texto` when `condicion` is false: a scenario that did not do its
// work must not report a figure.
void Exigir(bool condicion, const std::string& texto);

} // namespace vts::bench
