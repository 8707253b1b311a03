#pragma once
// Runs a program of the build (bin/) and captures its exit status and output; or keeps a program
// running beside the test, talking to it through pipes.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vts::test {

struct TResultadoProceso {
    int codigo = -1;
    std::string salida;  // stdout
    std::string errores; // stderr
};

// `entrada` is fed on stdin. The program is looked for beside the running test. With
// `senalPendiente`, that signal is already waiting, blocked, when the program starts (a blocked,
// pending signal survives exec), so the program meets it at its first look with no timing race.
TResultadoProceso Ejecutar(const std::string& programa, const std::vector<std::string>& args,
                           const std::string& entrada = {}, int senalPendiente = 0);

// A program running beside the test with its stdin and stdout on pipes (stderr joins stdout). A
// name without "/" is looked up in PATH. The program is ended (SIGKILL) and reaped when the object
// goes, also when a failed assertion ends the test, so it never outlives the test.
class TProcesoHijo {
  public:
    TProcesoHijo(const std::string& programa, const std::vector<std::string>& args);
    ~TProcesoHijo();
    TProcesoHijo(const TProcesoHijo&) = delete;
    TProcesoHijo& operator=(const TProcesoHijo&) = delete;

    void Escribir(const std::string& texto);
    // Reads the output until it contains `texto` `veces` times (true), or ends or stays silent for
    // a minute (false: a bound against a hung program, not a timing). Everything read so far is kept
    // in Salida().
    bool LeerHasta(const std::string& texto, int veces = 1);
    const std::string& Salida() const { return salida_; }
    // The first line of the output, without its end (empty when the program ends or stays silent
    // before writing one).
    std::string PrimeraLinea();
    void CerrarEntrada();
    void Senal(int senal);
    // Waits for the end and returns the exit status (-1 when a signal ended it).
    int Esperar();
    // The same, for at most `msLimite` (a bound against a program that does not end, not a timing):
    // std::nullopt when it is still running then (the object still ends it when it goes).
    std::optional<int> EsperarFin(int msLimite);

  private:
    pid_t pid_ = -1;
    int entrada_ = -1;
    int lectura_ = -1;
    std::string salida_;
};

// Full path of a program of the build (beside the running test).
std::string ProgramaDeLaConstruccion(const std::string& nombre);

} // namespace vts::test
