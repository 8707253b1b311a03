// Builds the store that every test of a CTest run copies (a fixture set-up test): a new file from
// the schema script, written under a temporary name and renamed, so a reader never sees half of it.
#include "CrearBaseDatos.h"
#include "DModPrincipal.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::filesystem::path destino = argv[1];
    const std::filesystem::path temporal = destino.string() + "." + std::to_string(getpid());
    try {
        std::filesystem::create_directories(destino.parent_path());
        std::filesystem::remove(temporal);
        vts::CrearBaseDatos({temporal.string(), "SYSDBA", ""}, vts::RutaScriptEsquema());
        std::filesystem::rename(temporal, destino);
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(temporal, ec);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
