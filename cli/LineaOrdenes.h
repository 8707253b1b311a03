#pragma once
// The program's command line on CLI11: the global options, the command table as subcommands with
// their arguments, options and rules, the help of the program and of every command, and every
// usage error, all in the operator's language.
#include "Cli.h"

#include <memory>
#include <optional>
#include <string>

namespace vts::cli {

struct OrdenLeida {
    const Comando* comando = nullptr;
    Argumentos argumentos;
    std::string rutaBaseDatos;     // --database; empty when not given
    std::string directorioAjustes; // --config; empty when not given
    bool detallado = false;        // --verbose
};

class LineaOrdenes {
  public:
    // The table must outlive this object.
    explicit LineaOrdenes(const TablaComandos& tabla);
    ~LineaOrdenes();
    LineaOrdenes(const LineaOrdenes&) = delete;
    LineaOrdenes& operator=(const LineaOrdenes&) = delete;

    // The command to run. nullopt, with its text already written, when the help was asked for
    // (`estado` kOk, stdout) or the line was refused (`estado` kUso, stderr: the cause, naming the
    // option or argument, and the command's usage).
    std::optional<OrdenLeida> Leer(int argc, const char* const* argv, int& estado);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A command's name and arguments as its usage line writes them: "terminal show ID [--json]".
std::string UsoOrden(const Comando& comando);

// A usage error of `comando` as the program writes it on stderr: the cause and the usage line.
void ImprimirErrorUso(const Comando& comando, const std::string& causa);

} // namespace vts::cli
