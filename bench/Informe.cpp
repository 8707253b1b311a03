// The closing table and the JSON file, from the "key value" lines the scenarios appended.
#include "Escenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

namespace vts::bench {
namespace {

struct TFila {
    std::string id, unidad;
    double valor = 0, referencia = 0;
    std::optional<double> meta;   // the ratio allowed; none: reported only
    std::optional<double> limite; // an absolute bound on the value as well
    std::string extra;            // further JSON members, already formatted
    double Cociente() const { return referencia > 0 ? valor / referencia : NAN; }
    std::optional<bool> Cumple() const {
        if (!meta) return std::nullopt;
        return Cociente() <= *meta && (!limite || valor <= *limite);
    }
};

std::string Numero(double v) {
    if (!std::isfinite(v)) return "null";
    char b[64];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

std::string Cifra(double v, const std::string& unidad) {
    char b[64];
    if (unidad == "bytes")
        std::snprintf(b, sizeof b, "%.1f MB", v / (1024.0 * 1024.0));
    else if (v < 0.1)
        std::snprintf(b, sizeof b, "%.2f ms", v * 1000);
    else
        std::snprintf(b, sizeof b, "%.2f s", v);
    return b;
}

} // namespace

void Informe(const TOpciones& op) {
    // A key measured in several rounds stands for its median; a peak of memory for its largest.
    std::map<std::string, std::vector<double>> f;
    {
        std::ifstream entrada(op.Texto("resultados"));
        std::string clave;
        double valor = 0;
        while (entrada >> clave >> valor)
            f[clave].push_back(valor);
    }
    auto v = [&f](const std::string& k) -> double {
        auto it = f.find(k);
        if (it == f.end()) return NAN;
        const bool pico = k.size() > 5 && k.compare(k.size() - 5, 5, ".pico") == 0;
        return pico ? *std::max_element(it->second.begin(), it->second.end()) : Mediana(it->second);
    };
    auto lista = [&f](const std::string& k) {
        std::string texto = "[";
        for (double x : f[k])
            texto += (texto.size() > 1 ? ", " : "") + Numero(x);
        return texto + "]";
    };
    std::vector<TFila> filas{
        {"B1", "s", v("B1.valor"), v("B1.ref"), 3.0, {}, {}},
        {"B2", "s", v("B2.valor"), v("B2.ref"), 2.0, {}, {}},
        {"B3", "s", v("B3.valor"), v("B3.ref"), 1.5, {}, {}},
        {"B4", "s", v("B4.valor"), v("B4.ref"), 1.5, {}, {}},
        {"B5", "s", v("B5.valor"), v("B5.ref"), {}, {}, {}},
    };
    for (std::size_t i = 0; i < 3; ++i)
        filas[i].extra = ", \"rounds\": {\"values\": " + lista(filas[i].id + ".valor") +
                         ", \"references\": " + lista(filas[i].id + ".ref") + "}";
    const double alt = v("B5alt.valor") / v("B5alt.ref");
    filas.back().extra = ", \"alternative\": {\"query\": \"(ID_TERMINAL = t and MENSAJE_ERROR_ENVIO < 'OK' "
                         "or ID_TERMINAL = t and "
                         "MENSAJE_ERROR_ENVIO > 'OK') and FECHA_HORA_ENVIADO is not null, index "
                         "(ID_TERMINAL, MENSAJE_ERROR_ENVIO) "
                         "made with the schema\", \"value\": " +
                         Numero(v("B5alt.valor")) + ", \"reference\": " + Numero(v("B5alt.ref")) +
                         ", \"ratio\": " + Numero(alt) + "}";
    // Memory: the scenario whose peak grows most with the record count stands for both.
    const double r1 = v("B1.valor.pico") / v("B6.b1.pico"), r3 = v("B3.valor.pico") / v("B6.b3.pico");
    const bool peorB1 = !(r3 > r1);
    TFila memoria{"B6",
                  "bytes",
                  std::max(v("B1.valor.pico"), v("B3.valor.pico")),
                  peorB1 ? v("B6.b1.pico") : v("B6.b3.pico"),
                  1.1,
                  150.0 * 1024 * 1024,
                  {}};
    memoria.valor = peorB1 ? v("B1.valor.pico") : v("B3.valor.pico");
    memoria.extra = ", \"limit\": " + Numero(150.0 * 1024 * 1024) +
                    ", \"detail\": {\"B1\": {\"value\": " + Numero(v("B1.valor.pico")) +
                    ", \"reference\": " + Numero(v("B6.b1.pico")) + ", \"ratio\": " + Numero(r1) +
                    "}, \"B3\": {\"value\": " + Numero(v("B3.valor.pico")) +
                    ", \"reference\": " + Numero(v("B6.b3.pico")) + ", \"ratio\": " + Numero(r3) + "}}";
    const bool ambas =
        r1 <= 1.1 && r3 <= 1.1 && std::max(v("B1.valor.pico"), v("B3.valor.pico")) <= *memoria.limite;
    filas.push_back(memoria);

    std::ostringstream json;
    json << "[\n";
    std::printf("%-4s %14s %14s %8s %8s %6s\n", "id", "value", "reference", "ratio", "goal", "holds");
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const TFila& x = filas[i];
        std::optional<bool> cumple = x.id == "B6" ? std::optional<bool>(ambas) : x.Cumple();
        json << "  {\"id\": \"" << x.id << "\", \"value\": " << Numero(x.valor)
             << ", \"reference\": " << Numero(x.referencia) << ", \"ratio\": " << Numero(x.Cociente())
             << ", \"goal\": " << (x.meta ? Numero(*x.meta) : "null")
             << ", \"holds\": " << (cumple ? (*cumple ? "true" : "false") : "null") << ", \"unit\": \""
             << x.unidad << "\"" << x.extra << "}" << (i + 1 < filas.size() ? "," : "") << "\n";
        std::printf("%-4s %14s %14s %8.2f %8s %6s\n", x.id.c_str(), Cifra(x.valor, x.unidad).c_str(),
                    Cifra(x.referencia, x.unidad).c_str(), x.Cociente(),
                    x.meta ? ("<= " + Numero(*x.meta)).c_str() : "report",
                    cumple ? (*cumple ? "yes" : "NO") : "-");
    }
    json << "]\n";
    for (const char* id : {"B1", "B2"}) {
        const std::string k = std::string(id) + ".valor";
        const double total = v(k), terminal = v(k + ".terminal"), pausas = v(k + ".pausas");
        std::printf("%s split: terminal polls %s, 1 ms pauses before polls %s, storing and the rest %s\n", id,
                    Cifra(terminal, "s").c_str(), Cifra(pausas, "s").c_str(),
                    Cifra(total - terminal - pausas, "s").c_str());
    }
    std::printf("B3 split: batch uploads (request, answer, updates, commit) %s, reading the pending punches "
                "and building the batches %s\n",
                Cifra(v("B3.valor.lotes"), "s").c_str(),
                Cifra(v("B3.valor") - v("B3.valor.lotes"), "s").c_str());
    std::printf("B5 in the two-range shape, index (ID_TERMINAL, MENSAJE_ERROR_ENVIO): %s vs %s, ratio %.2f\n",
                Cifra(v("B5alt.valor"), "s").c_str(), Cifra(v("B5alt.ref"), "s").c_str(), alt);
    std::printf("B6 per scenario: B1 %s vs %s (%.2f), B3 %s vs %s (%.2f); limit 150 MB\n",
                Cifra(v("B1.valor.pico"), "bytes").c_str(), Cifra(v("B6.b1.pico"), "bytes").c_str(), r1,
                Cifra(v("B3.valor.pico"), "bytes").c_str(), Cifra(v("B6.b3.pico"), "bytes").c_str(), r3);
    std::ofstream salida(op.Texto("json"));
    salida << json.str();
    Exigir(static_cast<bool>(salida), "cannot write " + op.Texto("json"));
}

} // namespace vts::bench
