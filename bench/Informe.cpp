// The closing table and the JSON file, from the "key value" lines the scenarios appended; beside each
// ratio, the one of the previous report (--anterior) when there is one.
#include "Escenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace vts::bench {
namespace {

struct TFila {
    std::string id, unidad;
    double valor = 0, referencia = 0; // referencia 0: an absolute goal on the value
    std::optional<double> meta;       // the ratio (or, absolute, the value) allowed; none: reported
    std::optional<double> limite;     // an absolute bound on the value as well
    std::string extra;                // further JSON members, already formatted
    double Cociente() const { return referencia > 0 ? valor / referencia : NAN; }
    double Medida() const { return referencia > 0 ? Cociente() : valor; }
    std::optional<bool> Cumple() const {
        if (!meta || std::isnan(Medida())) return std::nullopt;
        return Medida() <= *meta && (!limite || valor <= *limite);
    }
    // A row judged by a rule of its own (B6) rather than by Cumple().
    bool juicioPropio = false;
    std::optional<bool> juicio;
    std::optional<bool> Juicio() const { return juicioPropio ? juicio : Cumple(); }
};

std::string Numero(double v) {
    if (!std::isfinite(v)) return "null";
    char b[64];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

std::string Cifra(double v, const std::string& unidad) {
    char b[64];
    if (std::isnan(v))
        return "-";
    else if (unidad == "bytes")
        std::snprintf(b, sizeof b, "%.1f MB", v / (1024.0 * 1024.0));
    else if (unidad == "ms")
        std::snprintf(b, sizeof b, "%.1f ms", v);
    else if (v < 0.1)
        std::snprintf(b, sizeof b, "%.2f ms", v * 1000);
    else
        std::snprintf(b, sizeof b, "%.2f s", v);
    return b;
}

// id -> the ratio (the value for an absolute goal) of a report this program wrote: one object a line.
std::map<std::string, double> Anteriores(const std::string& fichero) {
    std::map<std::string, double> r;
    std::ifstream f(fichero);
    const std::regex fila(
        R"re("id": "([^"]+)", "value": ([^,]+), "reference": ([^,]+), "ratio": ([^,]+),)re");
    std::string linea;
    std::smatch m;
    while (std::getline(f, linea))
        if (std::regex_search(linea, m, fila)) {
            const bool absoluto = m[3] == "null" || m[3] == "0";
            const std::string v = absoluto ? m[2] : m[4];
            if (v != "null") r[m[1]] = std::stod(v);
        }
    return r;
}

// The figures the scenarios appended: a key measured in several rounds stands for its median, a
// peak of memory for its largest.
class TMedidas {
  public:
    explicit TMedidas(const std::string& fichero) {
        std::ifstream entrada(fichero);
        std::string clave;
        double valor = 0;
        while (entrada >> clave >> valor)
            rondas_[clave].push_back(valor);
    }
    double operator()(const std::string& k) const {
        auto it = rondas_.find(k);
        if (it == rondas_.end()) return NAN;
        const bool pico = k.find(".pico") != std::string::npos;
        return pico ? *std::max_element(it->second.begin(), it->second.end()) : Mediana(it->second);
    }
    bool Hay(const std::string& k) const { return rondas_.count(k) > 0; }
    // Every round's figure, as a JSON array.
    std::string Lista(const std::string& k) const {
        std::string texto = "[";
        if (auto it = rondas_.find(k); it != rondas_.end())
            for (double x : it->second)
                texto += (texto.size() > 1 ? ", " : "") + Numero(x);
        return texto + "]";
    }
    // The keys that start with `prefijo`, without it, each after a blank.
    std::string ConPrefijo(const std::string& prefijo) const {
        std::string claves;
        for (const auto& [k, _] : rondas_)
            if (k.rfind(prefijo, 0) == 0) claves += " " + k.substr(prefijo.size());
        return claves;
    }
    // The load average a figure was measured under (the median over its rounds).
    double Carga(const std::string& id) const {
        const std::string base = id.substr(0, id.find('/')); // "B1s/e": B1s's
        for (const std::string k : {base + ".valor.carga", base + ".carga"})
            if (Hay(k)) return (*this)(k);
        return NAN;
    }

  private:
    std::map<std::string, std::vector<double>> rondas_;
};

// The download and upload times against their references, with every round's figures.
std::vector<TFila> FilasTiempos(const TMedidas& v) {
    std::vector<TFila> filas{
        {"B1", "s", v("B1.valor"), v("B1.ref"), 1.2, {}, {}},
        {"B2", "s", v("B2.valor"), v("B2.ref"), 1.2, {}, {}},
        // The terminal answering each page after a delay: the terminal's own page time is the floor.
        {"B2w", "s", v("B2w.valor"), v("B2w.ref"), 1.2, {}, {}},
        {"B3", "s", v("B3.valor"), v("B3.ref"), 0.85, {}, {}},
        {"B3w", "s", v("B3w.valor"), v("B3w.ref"), 0.7, {}, {}},
        // The same reference as B3w (one request at a time), the phase with 4 batches in flight.
        {"B3w4", "s", v("B3w4.valor"), v("B3w.ref"), 0.35, {}, {}},
        {"B4", "s", v("B4.valor"), v("B4.ref"), 1.5, {}, {}},
        {"B5", "s", v("B5.valor"), v("B5.ref"), 2.0, {}, {}},
    };
    for (std::size_t i = 0; i < 6; ++i)
        filas[i].extra =
            ", \"rounds\": {\"values\": " + v.Lista(filas[i].id + ".valor") +
            ", \"references\": " + v.Lista((filas[i].id == "B3w4" ? "B3w" : filas[i].id) + ".ref") + "}";
    filas[3].extra += ", \"transport_alone\": " + Numero(v("B3.transporte"));
    return filas;
}

// Memory: the scenario whose peak grows most with the record count stands for both, and the row
// holds only when both keep to the goal (judged only when both were measured: a run of some
// sections only leaves it unjudged).
TFila FilaMemoria(const TMedidas& v) {
    const double r1 = v("B1.valor.pico") / v("B6.b1.pico"), r3 = v("B3.valor.pico") / v("B6.b3.pico");
    const bool peorB1 = !(r3 > r1);
    TFila memoria{"B6",
                  "bytes",
                  peorB1 ? v("B1.valor.pico") : v("B3.valor.pico"),
                  peorB1 ? v("B6.b1.pico") : v("B6.b3.pico"),
                  1.1,
                  150.0 * 1024 * 1024,
                  {}};
    memoria.extra = ", \"limit\": " + Numero(150.0 * 1024 * 1024) +
                    ", \"detail\": {\"B1\": {\"value\": " + Numero(v("B1.valor.pico")) +
                    ", \"reference\": " + Numero(v("B6.b1.pico")) + ", \"ratio\": " + Numero(r1) +
                    "}, \"B3\": {\"value\": " + Numero(v("B3.valor.pico")) +
                    ", \"reference\": " + Numero(v("B6.b3.pico")) + ", \"ratio\": " + Numero(r3) + "}}";
    const bool ambas =
        r1 <= 1.1 && r3 <= 1.1 && std::max(v("B1.valor.pico"), v("B3.valor.pico")) <= *memoria.limite;
    memoria.juicioPropio = true;
    memoria.juicio = std::isnan(r1 + r3) ? std::nullopt : std::optional<bool>(ambas);
    return memoria;
}

// The grid, the repaints and the store on a server.
void AnadirFilasVentanaYServidor(std::vector<TFila>& filas, const TMedidas& v) {
    filas.push_back({"B7", "s", v("B7.valor"), v("B7.ref"), 1.5, {}, {}});
    filas.push_back({"B7m", "bytes", v("B7.pico"), v("B7p.pico"), 1.1, {}, {}});
    // The longest gap between repaints, over the download and the upload, and its 99th percentile.
    const double hueco = std::max(v("B8.descarga.max_ms"), v("B8.envio.max_ms"));
    const double p99 = std::max(v("B8.descarga.p99_ms"), v("B8.envio.p99_ms"));
    filas.push_back({"B8", "ms", hueco, 0, 30.0, {}, {}});
    filas.back().extra = ", \"p99_ms\": " + Numero(p99);
    filas.push_back({"B8p", "ms", p99, 0, 20.0, {}, {}});
    // A store on a server (bench/servidor.sh), reported: against its own engine's reference through
    // the server, and against the same scenario on the embedded store run right before it.
    for (const char* id : {"B1s", "B3s", "B5s"}) {
        const std::string b = id;
        filas.push_back({b, "s", v(b + ".valor"), v(b + ".ref"), {}, {}, {}});
        filas.push_back({b + "/e", "s", v(b + ".valor"), v(b + ".embebido"), {}, {}, {}});
    }
}

// One row as a member of the JSON array (without the separator after it).
std::string FilaJSON(const TFila& x, double carga) {
    const std::optional<bool> cumple = x.Juicio();
    const bool absoluto = x.referencia == 0;
    std::ostringstream json;
    json << "  {\"id\": \"" << x.id << "\", \"value\": " << Numero(x.valor)
         << ", \"reference\": " << (absoluto ? "null" : Numero(x.referencia))
         << ", \"ratio\": " << Numero(x.Cociente()) << ", \"goal\": " << (x.meta ? Numero(*x.meta) : "null")
         << ", \"holds\": " << (cumple ? (*cumple ? "true" : "false") : "null") << ", \"unit\": \""
         << x.unidad << "\", \"load\": " << Numero(carga) << x.extra << "}";
    return json.str();
}

// One row of the closing table; `antes` holds the previous report's figures.
void ImprimirFila(const TFila& x, double carga, const std::map<std::string, double>& antes) {
    const std::optional<bool> cumple = x.Juicio();
    const bool absoluto = x.referencia == 0;
    const auto previo = antes.find(x.id);
    char medida[32], anterior[32] = "-";
    if (absoluto)
        std::snprintf(medida, sizeof medida, "%s", "-");
    else
        std::snprintf(medida, sizeof medida, "%.2f", x.Cociente());
    if (previo != antes.end())
        std::snprintf(anterior, sizeof anterior, absoluto ? "%.1f" : "%.2f", previo->second);
    const std::string meta =
        !x.meta ? "report" : (absoluto ? "<= " + Cifra(*x.meta, x.unidad) : "<= " + Numero(*x.meta));
    char cargaTexto[16] = "-";
    if (std::isfinite(carga)) std::snprintf(cargaTexto, sizeof cargaTexto, "%.1f", carga);
    std::printf("%-5s %14s %14s %8s %11s %6s %9s %5s\n", x.id.c_str(), Cifra(x.valor, x.unidad).c_str(),
                absoluto ? "-" : Cifra(x.referencia, x.unidad).c_str(), medida, meta.c_str(),
                cumple ? (*cumple ? "yes" : "NO") : "-", anterior, cargaTexto);
}

// Sections bench/run had to run twice, or gave up on after two failures.
void ImprimirSeccionesRepetidas(const TMedidas& v) {
    for (const auto& [prefijo, texto] :
         {std::pair<std::string, const char*>{"repetida.", "repeated after a failure"},
          {"fallida.", "failed twice, figures left out"}}) {
        const std::string secciones = v.ConPrefijo(prefijo);
        if (!secciones.empty()) std::printf("sections %s:%s\n", texto, secciones.c_str());
    }
}

// Where the download and the upload spend their time.
void ImprimirDesglosesTiempo(const TMedidas& v) {
    // The terminal's polls overlap the store (the next chunk is read while one is stored): what the
    // store's thread waited for the terminal is what the overlap did not hide.
    for (const char* id : {"B1", "B2", "B2w"}) {
        const std::string k = std::string(id) + ".valor";
        const double total = v(k), terminal = v(k + ".terminal"), pausas = v(k + ".pausas"),
                     espera = v(k + ".espera"), inicio = v(k + ".inicio");
        std::printf(
            "%s split: terminal polls %s (overlapping the store); before the first record (connection, "
            "clock, count, first chunk) %s; the store's thread waiting for later chunks %s (1 ms pauses "
            "after empty polls %s); storing and the rest %s\n",
            id, Cifra(terminal, "s").c_str(), Cifra(inicio, "s").c_str(), Cifra(espera, "s").c_str(),
            Cifra(pausas, "s").c_str(), Cifra(total - inicio - espera, "s").c_str());
    }
    std::printf("B3 split: storing the answers' verdicts and commits %s, reading the pending punches, "
                "building the batches and waiting for answers not yet there %s, cleaning the versions the "
                "updates replaced %s; the reference's updates and commits %s, its clean-up read %s, the "
                "transport alone %s\n",
                Cifra(v("B3.valor.lotes"), "s").c_str(),
                Cifra(v("B3.valor") - v("B3.valor.lotes") - v("B3.valor.limpieza"), "s").c_str(),
                Cifra(v("B3.valor.limpieza"), "s").c_str(), Cifra(v("B3.ref.motor"), "s").c_str(),
                Cifra(v("B3.ref.limpieza"), "s").c_str(), Cifra(v("B3.transporte"), "s").c_str());
    for (const char* id : {"B3", "B3w", "B3w4"}) {
        const std::string b = id, r = b == "B3w4" ? "B3w" : b;
        const double valor = v(b + ".valor") - v(b + ".valor.limpieza"),
                     ref = v(r + ".ref") - v(r + ".ref.limpieza");
        std::printf("%s without the clean-up on either side: %s vs %s (%.2f)\n", id,
                    Cifra(valor, "s").c_str(), Cifra(ref, "s").c_str(), valor / ref);
    }
}

// Memory, the window and the run lock, in detail.
void ImprimirDesglosesResto(const TMedidas& v) {
    const double r1 = v("B1.valor.pico") / v("B6.b1.pico"), r3 = v("B3.valor.pico") / v("B6.b3.pico");
    std::printf("B6 per scenario: B1 %s vs %s (%.2f), B3 %s vs %s (%.2f); limit 150 MB\n",
                Cifra(v("B1.valor.pico"), "bytes").c_str(), Cifra(v("B6.b1.pico"), "bytes").c_str(), r1,
                Cifra(v("B3.valor.pico"), "bytes").c_str(), Cifra(v("B6.b3.pico"), "bytes").c_str(), r3);
    std::printf("B7 drawing the first screen %s; the count after it %s\n",
                Cifra(v("B7.pintura"), "s").c_str(), Cifra(v("B7.cuenta"), "s").c_str());
    std::printf("B8 99th percentile between repaints: download %s, upload %s\n",
                Cifra(v("B8.descarga.p99_ms"), "ms").c_str(), Cifra(v("B8.envio.p99_ms"), "ms").c_str());
    for (const char* tipo : {"embebido", "servidor"}) {
        const std::string k = std::string("L.") + tipo;
        std::printf("run lock, %s store: take %.3f ms, let go %.3f ms; held by another process %.1f ms "
                    "after a kill -9 of its holder (median; longest %.1f ms)\n",
                    std::string(tipo) == "embebido" ? "embedded" : "server", v(k) * 1000,
                    v(k + ".suelta") * 1000, v(k + ".tras_kill") * 1000, v(k + ".tras_kill.max") * 1000);
    }
}

} // namespace

void Informe(const TOpciones& op) {
    const TMedidas v(op.Texto("resultados"));
    std::vector<TFila> filas = FilasTiempos(v);
    filas.push_back(FilaMemoria(v));
    AnadirFilasVentanaYServidor(filas, v);

    const std::map<std::string, double> antes = Anteriores(op.Texto("anterior", ""));
    std::string json = "[\n";
    std::printf("%-5s %14s %14s %8s %11s %6s %9s %5s\n", "id", "value", "reference", "ratio", "goal", "holds",
                "previous", "load");
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const double carga = v.Carga(filas[i].id);
        json += FilaJSON(filas[i], carga) + (i + 1 < filas.size() ? "," : "") + "\n";
        ImprimirFila(filas[i], carga, antes);
    }
    json += "]\n";
    ImprimirSeccionesRepetidas(v);
    ImprimirDesglosesTiempo(v);
    ImprimirDesglosesResto(v);
    std::ofstream salida(op.Texto("json"));
    salida << json;
    Exigir(static_cast<bool>(salida), "cannot write " + op.Texto("json"));
}

} // namespace vts::bench
