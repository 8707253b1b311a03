#pragma once
// The program's command line on CLI11: the global options, the command table as subcommands with
// their arguments, options and rules, the help of the program and of every command, and every
// usage error, all in the operator's language.
#include "Cli.h"

#include <memory>
#include <optional>
#include <string>

namespace vts::cli {

struct TOrdenLeida {
    const TComando* comando = nullptr;
    TArgumentos argumentos;
    std::string rutaBaseDatos;     // --database; empty when not given
    std::string directorioAjustes; // --config; empty when not given
    bool detallado = false;        // --verbose
};

class TLineaOrdenes {
  public:
    // The table must outlive this object.
    explicit TLineaOrdenes(const TTablaComandos& tabla);
    ~TLineaOrdenes();
    TLineaOrdenes(const TLineaOrdenes&) = delete;
    TLineaOrdenes& operator=(const TLineaOrdenes&) = delete;

    // The command to run. nullopt, with its text already written, when the help was asked for
    // (`estado` kOk, stdout) or the line was refused (`estado` kUso, stderr: the cause, naming the
    // option or argument, and the command's usage).
    std::optional<TOrdenLeida> Leer(int argc, const char* const* argv, int& estado);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A command's name and arguments as its usage line writes them: "terminal show ID [--json]".
std::string UsoOrden(const TComando& comando);

// A usage error of `comando` as the program writes it on stderr: the cause and the usage line.
void ImprimirErrorUso(const TComando& comando, const std::string& causa);

} // namespace vts::cli
