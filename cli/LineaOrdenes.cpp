/*
 * Builds a CLI11 parser from the command table and turns one command line into a TOrdenLeida. Each
 * command name is split into words: every word but the last becomes a shared group subcommand, and
 * the last holds the command's positionals, flags and value options, with each rule attached as a
 * validator. Help at every level bypasses CLI11's text through the TFormato formatter, which wraps
 * lines at kAncho columns with Ajustar and Columnas. Leer parses argv, reports CLI11 errors and
 * leftover words as usage messages against the chosen command or group, and on success copies the
 * chosen command's values and the global options. The Impl maps, keyed by CLI::App pointer, are
 * shared by parsing, help and error reporting.
 */
#include "LineaOrdenes.h"

#include "TextoUtf8.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>

namespace vts::cli {
namespace {

// Used both as CLI11's application name and as the prefix of every usage error.
constexpr const char* kPrograma = "veltiemposync-cli";
constexpr std::size_t kAncho = 100; // columns of the help texts

// The words of `texto` in lines of at most kAncho columns; every line after the first starts with
// `sangria` blanks. `columna` is where the first word starts. A line break of `texto` is kept.
std::string Ajustar(const std::string& texto, std::size_t sangria, std::size_t columna) {
    std::string r;
    // `col` counts characters through utf8::Longitud, so an accented letter takes one column.
    std::size_t col = columna;
    std::istringstream lineas(texto);
    std::string linea;
    bool primeraLinea = true;
    // Each input line after the first starts a new output line at `sangria`, so an empty input
    // line becomes a line of blanks only.
    while (std::getline(lineas, linea)) {
        if (!primeraLinea) {
            r += "\n" + std::string(sangria, ' ');
            col = sangria;
        }
        primeraLinea = false;
        bool primeraPalabra = true;
        std::istringstream palabras(linea);
        std::string p;
        // Reading with >> splits on any whitespace, so runs of blanks in `texto` collapse to one.
        while (palabras >> p) {
            const std::size_t n = utf8::Longitud(p);
            // The first word of a line is never moved, so a word wider than the room left stays
            // and runs past kAncho. For example, with col 95 a 6-character word gives 95 + 1 + 6 =
            // 102 > 100 and starts a new line at `sangria`.
            if (!primeraPalabra && col + 1 + n > kAncho) {
                r += "\n" + std::string(sangria, ' ');
                col = sangria;
                primeraPalabra = true;
            }
            if (!primeraPalabra) {
                r += ' ';
                ++col;
            }
            r += p;
            col += n;
            primeraPalabra = false;
        }
    }
    return r;
}

// Two columns: a name and its sentence, the sentences aligned after the longest short name.
std::string Columnas(const std::vector<std::pair<std::string, std::string>>& filas) {
    // Names longer than kMaximo do not widen the column; such a name, and any name longer than
    // `ancho`, stands alone with its sentence on the next line.
    constexpr std::size_t kMaximo = 28;
    std::size_t ancho = 0;
    for (const auto& [nombre, texto] : filas)
        if (utf8::Longitud(nombre) <= kMaximo) ancho = std::max(ancho, utf8::Longitud(nombre));
    // For example, if the longest short name is 10 wide, sentences start at column 14. "--json" (6
    // wide) then gets 2 + 6 + 6 blanks before its sentence.
    const std::size_t sangria = ancho + 4;
    std::string r;
    for (const auto& [nombre, texto] : filas) {
        const std::size_t n = utf8::Longitud(nombre);
        r += "  " + nombre;
        r += n <= ancho ? std::string(sangria - 2 - n, ' ') : "\n" + std::string(sangria, ' ');
        r += Ajustar(texto, sangria, sangria) + "\n";
    }
    return r;
}

// Joins the words of one option in a usage line, so that a line is never broken inside it.
constexpr char kUnion = '\x1f';

// Applied only after Ajustar has wrapped the text, so each option stays one word while lines are
// broken.
std::string SinUniones(std::string texto) {
    std::replace(texto.begin(), texto.end(), kUnion, ' ');
    return texto;
}

// Positionals come in order, with optional ones in brackets, then the options, then the rest
// argument at the end wherever it is declared. Only the last rest argument is kept. For example,
// an argument ID and a flag json give "ID [--json]".
std::string UsoArgumentos(const TComando& c) {
    std::string uso;
    std::string resto;
    for (const auto& a : c.argumentos)
        if (a.resto)
            resto = std::string(" [--") + kUnion + a.nombre + "...]";
        else
            uso += " " + (a.opcional ? "[" + a.nombre + "]" : a.nombre);
    for (const auto& o : c.opciones)
        uso += " [--" + o.nombre + (o.valor.empty() ? "" : kUnion + o.valor) + "]";
    uso += resto;
    // Every piece starts with a blank, so the first one is dropped; an empty usage stays empty.
    return uso.empty() ? uso : uso.substr(1);
}

// The usage wraps with a 4-column indent before SinUniones, then comes the command's help, an
// argument table when there are arguments, and an option table that always ends with -h, --help.
std::string AyudaOrden(const TComando& c) {
    std::string r =
        SinUniones(Ajustar(TCli::Tr("Uso: veltiemposync-cli [--config DIR] [--database FICHERO] %1 %2",
                                    c.nombre, UsoArgumentos(c)),
                           4, 0)) +
        "\n\n" + Ajustar(c.ayuda, 0, 0) + "\n";
    if (!c.argumentos.empty()) {
        std::vector<std::pair<std::string, std::string>> filas;
        for (const auto& a : c.argumentos)
            filas.emplace_back(a.opcional ? "[" + a.nombre + "]" : a.nombre, a.ayuda);
        r += "\n" + TCli::Tr("Argumentos:") + "\n" + Columnas(filas);
    }
    std::vector<std::pair<std::string, std::string>> filas;
    for (const auto& o : c.opciones)
        filas.emplace_back("--" + o.nombre + (o.valor.empty() ? "" : " " + o.valor), o.ayuda);
    filas.emplace_back("-h, --help", TCli::Tr("Muestra esta ayuda."));
    return r + "\n" + TCli::Tr("Opciones:") + "\n" + Columnas(filas);
}

bool EsDelGrupo(const TComando& c, const std::string& grupo) {
    // The prefix must include the blank: "terminal clock" belongs to group "terminal", but a
    // command starting "terminals" does not.
    return c.nombre.rfind(grupo + " ", 0) == 0;
}

// "terminal set ID [--json]" -> {"terminal", "set"}
std::vector<std::string> Palabras(const std::string& nombre) {
    std::vector<std::string> palabras;
    std::istringstream s(nombre);
    for (std::string p; s >> p;)
        palabras.push_back(p);
    return palabras;
}

void ErrorGeneral(const std::string& causa) {
    std::cerr << kPrograma << ": " << causa << "\n"
              << TCli::Tr("La ayuda: 'veltiemposync-cli --help'.") << std::endl;
}

} // namespace

// The command name followed by its usage, with kUnion turned back into blanks and nothing appended
// when there are no arguments or options.
std::string UsoOrden(const TComando& c) {
    const std::string args = SinUniones(UsoArgumentos(c));
    return args.empty() ? c.nombre : c.nombre + " " + args;
}

// Three lines on stderr: the cause prefixed with the program and command, the wrapped usage, and
// where to find the command's help.
void ImprimirErrorUso(const TComando& c, const std::string& causa) {
    std::cerr << kPrograma << " " << c.nombre << ": " << causa << "\n"
              << SinUniones(
                     Ajustar(TCli::Tr("Uso: veltiemposync-cli %1", c.nombre + " " + UsoArgumentos(c)), 4, 0))
              << "\n"
              << TCli::Tr("La ayuda de la orden: 'veltiemposync-cli %1 --help'.", c.nombre) << std::endl;
}

struct TLineaOrdenes::Impl {
    // The CLI::Option pointers follow the order of `comando->argumentos` and `comando->opciones`;
    // Leer relies on that by index.
    struct TOrden {
        const TComando* comando;
        std::vector<CLI::Option*> argumentos, opciones;
    };

    // The help of every level through CLI11's help machinery.
    class TFormato : public CLI::FormatterBase {
      public:
        explicit TFormato(const Impl& linea) : linea_(linea) {}
        std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
            return linea_.Ayuda(app);
        }

      private:
        const Impl& linea_;
    };

    // `tabla` is held by reference and TOrden points into it, so the table must outlive this
    // object and stay unchanged.
    explicit Impl(const TTablaComandos& t) : tabla(t) {
        app.formatter(std::make_shared<TFormato>(*this));
        app.set_help_flag("-h,--help", TCli::Tr("Muestra esta ayuda."));
        // Unknown words are kept instead of thrown, so that Sobrantes can report them in this
        // program's own terms.
        app.allow_extras();
        // At most one command per level; Elegido relies on this.
        app.require_subcommand(0, 1);
        const std::string ayudaDatabase = TCli::Tr("La base de datos de las órdenes.");
        const std::string ayudaConfig = TCli::Tr("El directorio de VelTiempoSync.ini.");
        const std::string ayudaVerbose =
            TCli::Tr("Cada paso de los intercambios con el servicio, en stderr.");
        // Given twice, the last one counts, as for a command's options.
        database = app.add_option("--database", ayudaDatabase)
                       ->type_name(TCli::Tr("FICHERO"))
                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        config = app.add_option("--config", ayudaConfig)
                     ->type_name("DIR")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // "--verbose=x" is refused and reaches ErrorDeCli11 as an argument mismatch.
        verbose = app.add_flag("--verbose", ayudaVerbose)->disable_flag_override();
        for (const TComando& c : tabla)
            Registrar(c);
    }

    // For example, "terminal clock" creates group "terminal" under the program once, then "clock"
    // under that group. A one-word name goes straight under the program.
    void Registrar(const TComando& c) {
        const auto palabras = Palabras(c.nombre);
        CLI::App* padre = &app;
        for (std::size_t i = 0; i + 1 < palabras.size(); ++i) {
            // A new map entry starts null, so only the first command of a group creates the
            // group's subcommand; later ones reuse it.
            CLI::App*& grupo = gruposPorNombre[palabras[i]];
            if (!grupo) {
                grupo = Subcomando(*padre, palabras[i]);
                grupo->require_subcommand(0, 1);
                grupos[grupo] = palabras[i];
            }
            padre = grupo;
        }
        CLI::App* sub = Subcomando(*padre, palabras.back());
        TOrden& o = ordenes[sub];
        o.comando = &c;
        for (const auto& a : c.argumentos) {
            CLI::Option* op = sub->add_option(a.nombre, a.ayuda);
            // A rest argument takes any number of words.
            if (a.resto) op->expected(-1);
            if (!a.opcional) op->required();
            // Rules apply to positionals as well as to value options; flags have none.
            Comprobar(*op, a.comprobar);
            o.argumentos.push_back(op);
        }
        for (const auto& opcion : c.opciones) {
            CLI::Option* op = nullptr;
            if (opcion.valor.empty()) {
                // "--yes=no" is no answer: a flag takes no value.
                op = sub->add_flag("--" + opcion.nombre, opcion.ayuda)->disable_flag_override();
            } else {
                op = sub->add_option("--" + opcion.nombre, opcion.ayuda)
                         ->type_name(opcion.valor)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
                Comprobar(*op, opcion.comprobar);
            }
            o.opciones.push_back(op);
        }
    }

    // Every level gets the one formatter and the same help flag, so -h at any depth comes back
    // through Ayuda.
    CLI::App* Subcomando(CLI::App& padre, const std::string& nombre) {
        CLI::App* sub = padre.add_subcommand(nombre);
        sub->formatter(app.get_formatter());
        sub->set_help_flag("-h,--help", TCli::Tr("Muestra esta ayuda."));
        sub->allow_extras();
        // The global options may also follow the command.
        sub->fallthrough();
        return sub;
    }

    // A command's rule as a CLI11 validator; the refusal's text is kept whole for the message.
    void Comprobar(CLI::Option& op, const TComprobacion& comprobar) {
        // The validator returns the rule's refusal; CLI11 treats a non-empty text as failure. The
        // text is also kept in `rechazo`, whole, because ErrorDeCli11 prints it instead of CLI11's
        // wrapped message.
        if (!comprobar) return;
        op.check(CLI::Validator(
            [this, comprobar](std::string& valor) {
                std::string motivo = comprobar(valor);
                if (!motivo.empty()) rechazo = motivo;
                return motivo;
            },
            "", ""));
    }

    // The innermost subcommand the line chose (the program itself when none).
    const CLI::App* Elegido() const {
        // At each level follows the only chosen subcommand, if any, down to the deepest one.
        const CLI::App* a = &app;
        for (auto subs = a->get_subcommands(); !subs.empty(); subs = a->get_subcommands())
            a = subs.front();
        return a;
    }

    std::string Ayuda(const CLI::App* a) const {
        // Looked up as a command first, then as a group, and otherwise the program's help.
        if (auto o = ordenes.find(a); o != ordenes.end()) return AyudaOrden(*o->second.comando);
        if (auto g = grupos.find(a); g != grupos.end()) return AyudaGrupo(g->second);
        return AyudaPrograma();
    }

    std::string AyudaPrograma() const {
        std::vector<std::pair<std::string, std::string>> globales;
        // --verbose is a flag, so no type name follows it.
        for (const CLI::Option* o : {config, database, verbose})
            globales.emplace_back(
                o->get_name() + (o->get_type_name().empty() || o == verbose ? "" : " " + o->get_type_name()),
                o->get_description());
        globales.emplace_back("-h, --help", TCli::Tr("Muestra esta ayuda."));
        std::vector<std::pair<std::string, std::string>> ordenesAyuda;
        // Lists every command in table order with its summary.
        for (const TComando& c : tabla)
            ordenesAyuda.emplace_back(c.nombre, c.resumen);
        return TCli::Tr("Uso: veltiemposync-cli [--config DIR] [--database FICHERO] [--verbose] ORDEN "
                        "[ARGUMENTOS]\n\n"
                        "El fichero de ajustes VelTiempoSync.ini se lee de DIR, si no de "
                        "$VELTIEMPOSYNC_CONFIG, si no\n"
                        "junto a este programa. La base de datos es --database FICHERO, si no la que "
                        "nombra su BaseDatos/Ruta,\n"
                        "si no VelTiempoSync.gdb junto a este programa.\n"
                        "Cada ejecución escribe una línea por terminal en stderr; --verbose añade cada "
                        "paso de los\n"
                        "intercambios con el servicio.\n"
                        "Estado de salida: 0 correcto, 1 la operación ha fallado (mensaje en stderr), 2 "
                        "error de uso.\n\n"
                        "Órdenes:") +
               "\n" + Columnas(ordenesAyuda) + "\n" +
               TCli::Tr("Opciones globales (antes o después de la orden):") + "\n" + Columnas(globales) +
               "\n" + TCli::Tr("La ayuda de una orden: 'veltiemposync-cli ORDEN --help'.") + "\n";
    }

    std::string AyudaGrupo(const std::string& grupo) const {
        std::string r =
            TCli::Tr("Uso: veltiemposync-cli [--config DIR] [--database FICHERO] %1 SUBORDEN ...", grupo) +
            "\n\n";
        // Each member's usage wraps starting at column 2 and continues at 6, and its summary sits
        // below at column 6.
        for (const TComando& c : tabla)
            if (EsDelGrupo(c, grupo))
                r += "  " + SinUniones(Ajustar(c.nombre + " " + UsoArgumentos(c), 6, 2)) + "\n      " +
                     Ajustar(c.resumen, 6, 6) + "\n";
        return r + "\n" + TCli::Tr("La ayuda de una orden: 'veltiemposync-cli ORDEN --help'.") + "\n";
    }

    std::string OrdenesDelGrupo(const std::string& grupo) const {
        std::string lista;
        for (const TComando& c : tabla)
            if (EsDelGrupo(c, grupo)) lista += (lista.empty() ? "" : ", ") + c.nombre;
        return lista;
    }

    // A usage error, reported against the command the line chose (or the program).
    void Error(const std::string& causa) const {
        // A command gets its usage line, a group gets the list of its commands, and the program
        // gets the pointer to its help.
        const CLI::App* a = Elegido();
        if (auto o = ordenes.find(a); o != ordenes.end()) {
            ImprimirErrorUso(*o->second.comando, causa);
        } else if (auto g = grupos.find(a); g != grupos.end()) {
            std::cerr << kPrograma << " " << g->second << ": " << causa << "\n"
                      << TCli::Tr("Las órdenes de %1: %2.", g->second, OrdenesDelGrupo(g->second))
                      << std::endl;
        } else {
            ErrorGeneral(causa);
        }
    }

    // What the line held that no command or option takes: the first such word, as a usage error.
    bool Sobrantes() const {
        // The leftovers include those of subcommands, and only the first one is reported.
        auto sobrantes = app.remaining(true);
        // CLI11 keeps the end-of-options mark "--" among the extras; it is no word of the line.
        sobrantes.erase(std::remove(sobrantes.begin(), sobrantes.end(), "--"), sobrantes.end());
        if (sobrantes.empty()) return false;
        const std::string palabra = sobrantes.front();
        const CLI::App* a = Elegido();
        // A word of more than one character starting with "-" is an unknown option, named without
        // anything from "=" on ("--foo=1" reports "--foo"). A lone "-" is treated as a word.
        if (palabra.size() > 1 && palabra.front() == '-') {
            Error(TCli::Tr("opción desconocida %1", palabra.substr(0, palabra.find('='))));
        } else if (a == &app) {
            ErrorGeneral(TCli::Tr("orden desconocida '%1'", palabra));
        } else if (auto g = grupos.find(a); g != grupos.end()) {
            Error(TCli::Tr("orden desconocida '%1'", g->second + " " + palabra));
        } else {
            Error(TCli::Tr("argumento inesperado %1", palabra));
        }
        return true;
    }

    void ErrorDeCli11(const CLI::ParseError& e) const {
        const CLI::App* a = Elegido();
        // Only the rule's own text is used when a command's rule refused the value; any other
        // validation error falls through to CLI11's text.
        if (dynamic_cast<const CLI::ValidationError*>(&e) && !rechazo.empty()) return Error(rechazo);
        if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
            // CLI11 names the option first: "--company-id: 1 required TEXT missing", or "json was
            // given a disallowed flag override".
            const std::string texto = e.what();
            if (const auto fin = texto.find(" was given a disallowed flag override");
                fin != std::string::npos) {
                const std::string nombre = texto.substr(0, fin);
                // A flag may be named without dashes, so "--" is added unless the name already
                // starts with "-".
                return Error(TCli::Tr("la opción %1 no admite valor",
                                      (nombre.rfind("-", 0) == 0 ? "" : "--") + nombre));
            }
            // The option's name is the text before the first ':'; with no ':' the whole text is
            // shown.
            return Error(TCli::Tr("la opción %1 necesita un valor", texto.substr(0, texto.find(':'))));
        }
        if (dynamic_cast<const CLI::RequiredError*>(&e)) {
            // When the chosen level is a group, the error is reported as a missing command,
            // listing the group's commands.
            if (auto g = grupos.find(a); g != grupos.end())
                return Error(TCli::Tr("falta la orden (%1)", OrdenesDelGrupo(g->second)));
            // For a command, the first required positional, in declared order, that got no value
            // is named.
            if (auto o = ordenes.find(a); o != ordenes.end())
                for (const CLI::Option* op : o->second.argumentos)
                    if (op->get_required() && op->count() == 0)
                        return Error(TCli::Tr("falta %1", op->get_name()));
        }
        Error(e.what());
    }

    const TTablaComandos& tabla;
    CLI::App app{"", kPrograma};
    CLI::Option* database = nullptr;
    CLI::Option* config = nullptr;
    CLI::Option* verbose = nullptr;
    std::map<const CLI::App*, TOrden> ordenes;
    std::map<const CLI::App*, std::string> grupos;
    std::map<std::string, CLI::App*> gruposPorNombre;
    // Cleared at the start of each Leer call, so a refusal from an earlier parse is never
    // reported.
    std::string rechazo; // the latest refusal of a command's rule
};

TLineaOrdenes::TLineaOrdenes(const TTablaComandos& tabla) : impl_(std::make_unique<Impl>(tabla)) {}

TLineaOrdenes::~TLineaOrdenes() = default;

// `estado` is set to kUso first, so every early return that does not change it is a usage error.
// Only printed help and a successful read set kOk.
std::optional<TOrdenLeida> TLineaOrdenes::Leer(int argc, const char* const* argv, int& estado) {
    Impl& m = *impl_;
    m.rechazo.clear();
    estado = kUso;
    try {
        m.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // The help of a command the line did not name is no help.
        if (m.Sobrantes()) return std::nullopt;
        std::cout << m.Ayuda(m.Elegido()) << std::flush;
        estado = kOk;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        // A missing argument after an unknown word: the unknown word is the cause.
        if (!dynamic_cast<const CLI::RequiredError*>(&e) || !m.Sobrantes()) m.ErrorDeCli11(e);
        return std::nullopt;
    }
    if (m.Sobrantes()) return std::nullopt;
    const CLI::App* elegido = m.Elegido();
    if (elegido == &m.app) {
        // No command: the program's help, as a usage error.
        std::cout << m.AyudaPrograma() << std::flush;
        return std::nullopt;
    }
    const auto o = m.ordenes.find(elegido);
    // A group was named without one of its commands.
    if (o == m.ordenes.end()) {
        m.Error(TCli::Tr("falta la orden (%1)", m.OrdenesDelGrupo(m.grupos.at(elegido))));
        return std::nullopt;
    }
    auto valor = [](const CLI::Option* op) {
        // The last value given, matching the TakeLast policy; empty when there is none.
        return op->results().empty() ? std::string() : op->results().back();
    };
    TOrdenLeida leida;
    leida.comando = o->second.comando;
    for (std::size_t i = 0; i < o->second.argumentos.size(); ++i) {
        const CLI::Option* op = o->second.argumentos[i];
        // An absent argument adds nothing, so Posicional sees only the arguments that were given,
        // in order.
        if (op->count() == 0) continue;
        // A rest argument adds each of its words as its own positional.
        if (leida.comando->argumentos[i].resto) {
            for (const std::string& palabra : op->results())
                leida.argumentos.AnadirPosicional(palabra);
        } else {
            leida.argumentos.AnadirPosicional(valor(op));
        }
    }
    for (std::size_t i = 0; i < o->second.opciones.size(); ++i) {
        const CLI::Option* op = o->second.opciones[i];
        if (op->count() == 0) continue;
        const TOpcionOrden& opcion = leida.comando->opciones[i];
        if (opcion.valor.empty())
            leida.argumentos.FijarBandera(opcion.nombre);
        else
            leida.argumentos.FijarOpcion(opcion.nombre, valor(op));
    }
    // The global options count whether they are placed before or after the command.
    if (m.database->count() > 0) leida.rutaBaseDatos = valor(m.database);
    if (m.config->count() > 0) leida.directorioAjustes = valor(m.config);
    leida.detallado = m.verbose->count() > 0;
    estado = kOk;
    return leida;
}

} // namespace vts::cli
