#pragma once
// Small helpers shared by the test suites: temporary folders that clean up after themselves, a
// loopback port that refuses connections, and a time zone set for one scope.
#include <filesystem>
#include <optional>
#include <string>

namespace vts::test {

class CarpetaTemporal {
  public:
    CarpetaTemporal();
    ~CarpetaTemporal();
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
    const std::filesystem::path& Ruta() const { return ruta_; }
    std::filesystem::path operator/(const std::string& nombre) const { return ruta_ / nombre; }

  private:
    std::filesystem::path ruta_;
};

// A loopback TCP port bound by this object and never listened on, so a connection to it is refused
// for as long as the object lives; no other program can take the number meanwhile.
class PuertoSinEscucha {
  public:
    PuertoSinEscucha();
    ~PuertoSinEscucha();
    PuertoSinEscucha(const PuertoSinEscucha&) = delete;
    PuertoSinEscucha& operator=(const PuertoSinEscucha&) = delete;
    int Numero() const { return numero_; }

  private:
    int fd_ = -1;
    int numero_ = 0;
};

// Sets TZ for the scope and puts back what was there (or its absence) when the scope ends, also
// when a failed assertion ends the test early.
class ZonaHoraria {
  public:
    explicit ZonaHoraria(const char* tz);
    ~ZonaHoraria();
    ZonaHoraria(const ZonaHoraria&) = delete;
    ZonaHoraria& operator=(const ZonaHoraria&) = delete;

  private:
    std::optional<std::string> anterior_;
};

} // namespace vts::test
