#pragma once
// Small helpers shared by the test suites: temporary folders that clean up after themselves, a
// loopback port that refuses connections, and an environment variable or the time zone set for one
// scope.
#include <filesystem>
#include <optional>
#include <string>

namespace vts::test {

class TCarpetaTemporal {
  public:
    TCarpetaTemporal();
    ~TCarpetaTemporal();
    TCarpetaTemporal(const TCarpetaTemporal&) = delete;
    TCarpetaTemporal& operator=(const TCarpetaTemporal&) = delete;
    const std::filesystem::path& Ruta() const { return ruta_; }
    std::filesystem::path operator/(const std::string& nombre) const { return ruta_ / nombre; }

  private:
    std::filesystem::path ruta_;
};

// "127.0.0.1:<puerto>", a terminal's or a service's address on loopback.
inline std::string DireccionLocal(int puerto) {
    return "127.0.0.1:" + std::to_string(puerto);
}

// A loopback TCP port bound by this object and never listened on, so a connection to it is refused
// for as long as the object lives; no other program can take the number meanwhile.
class TPuertoSinEscucha {
  public:
    TPuertoSinEscucha();
    ~TPuertoSinEscucha();
    TPuertoSinEscucha(const TPuertoSinEscucha&) = delete;
    TPuertoSinEscucha& operator=(const TPuertoSinEscucha&) = delete;
    int Numero() const { return numero_; }

  private:
    int fd_ = -1;
    int numero_ = 0;
};

// Sets TZ for the scope and puts back what was there (or its absence) when the scope ends, also
// when a failed assertion ends the test early.
class TZonaHoraria {
  public:
    explicit TZonaHoraria(const char* tz);
    ~TZonaHoraria();
    TZonaHoraria(const TZonaHoraria&) = delete;
    TZonaHoraria& operator=(const TZonaHoraria&) = delete;

  private:
    std::optional<std::string> anterior_;
};

// Sets (or, with nullptr, removes) an environment variable for the scope and puts back what was
// there when the scope ends, also when a failed assertion ends the test early.
class TVariableEntorno {
  public:
    TVariableEntorno(const char* nombre, const char* valor);
    ~TVariableEntorno();
    TVariableEntorno(const TVariableEntorno&) = delete;
    TVariableEntorno& operator=(const TVariableEntorno&) = delete;

  private:
    std::string nombre_;
    std::optional<std::string> anterior_;
};

} // namespace vts::test
