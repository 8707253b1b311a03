/*
 * Holds what the scenarios share: "--key value" option pairs, peak memory and load read from
 * /proc, medians, and figures printed and appended to a file. Anotar takes its key from --clave
 * (default "resultado") and its file from --salida. The main figure (an empty suffix) is followed
 * by a ".carga" line with the load average. Exigir turns a failed check into a std::runtime_error.
 */
#include "Medida.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace vts::bench {

// Options come in pairs from argv[desde]. A key without "--", or a last key with no value after
// it, throws; a repeated key keeps its last value.
TOpciones::TOpciones(int argc, char** argv, int desde) {
    for (int i = desde; i < argc; i += 2) {
        const std::string clave = argv[i];
        if (clave.rfind("--", 0) != 0 || i + 1 >= argc) throw std::invalid_argument("bad option " + clave);
        valores_[clave.substr(2)] = argv[i + 1];
    }
}

std::string TOpciones::Texto(const std::string& clave) const {
    auto it = valores_.find(clave);
    if (it == valores_.end()) throw std::invalid_argument("missing --" + clave);
    return it->second;
}

std::string TOpciones::Texto(const std::string& clave, const std::string& defecto) const {
    auto it = valores_.find(clave);
    return it == valores_.end() ? defecto : it->second;
}

int64_t TOpciones::Entero(const std::string& clave) const {
    return std::stoll(Texto(clave));
}

int64_t TOpciones::Entero(const std::string& clave, int64_t defecto) const {
    auto it = valores_.find(clave);
    return it == valores_.end() ? defecto : std::stoll(it->second);
}

int64_t PicoMemoria() {
    std::ifstream estado("/proc/self/status");
    std::string linea;
    // The VmHWM line gives kB, so its number is multiplied by 1024. If no such line is found, the
    // result is -1.
    while (std::getline(estado, linea))
        if (linea.rfind("VmHWM:", 0) == 0) return std::stoll(linea.substr(6)) * 1024; // kB
    return -1;
}

// The vector is taken by value, so sorting leaves the caller's copy alone, and an empty one gives
// 0. For {3,1,2,4}: it sorts to {1,2,3,4}, m is 2, and the result is (2+3)/2 = 2.5.
double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double CargaMedia() {
    std::ifstream f("/proc/loadavg");
    // Stays -1 when /proc/loadavg cannot be read.
    double carga = -1;
    f >> carga;
    return carga;
}

void Anotar(const TOpciones& op, const std::string& sufijo, double valor) {
    // std::to_string prints six decimals, so 0.0004 s becomes "0.000400".
    std::string linea = op.Texto("clave", "resultado") + sufijo + " " + std::to_string(valor);
    // The figure itself carries the machine's load beside it: other users move it a lot.
    if (sufijo.empty())
        linea += "\n" + op.Texto("clave", "resultado") + ".carga " + std::to_string(CargaMedia());
    std::printf("%s\n", linea.c_str());
    std::fflush(stdout);
    // The file is opened in append mode on every call, so the lines of every call and every run
    // pile up in it.
    const std::string salida = op.Texto("salida", "");
    if (!salida.empty()) {
        std::ofstream f(salida, std::ios::app);
        f << linea << '\n';
        if (!f) throw std::runtime_error("cannot write " + salida);
    }
}

void Exigir(bool condicion, const std::string& texto) {
    if (!condicion) throw std::runtime_error(texto);
}

} // namespace vts::bench
