#pragma once
// Programs of the build running beside a test, and a terminal address that holds a run inside its
// download for as long as the test wants: what the tests of several programs on one store need.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vts::test {

// veltiemposync-cli running beside the test, its stdout and stderr read through pipes as they
// come (reads wait until the text is there, so nothing depends on how long anything takes).
class TProcesoEnCurso {
  public:
    explicit TProcesoEnCurso(const std::vector<std::string>& args);
    ~TProcesoEnCurso();
    TProcesoEnCurso(const TProcesoEnCurso&) = delete;
    TProcesoEnCurso& operator=(const TProcesoEnCurso&) = delete;
    // Reads stdout (0) or stderr (1) until `texto` has come; false when the stream ended first or
    // stayed silent for a minute.
    bool Hasta(int cual, const std::string& texto);
    bool Vivo();
    void Senal(int s);
    // Reads both streams to their end and returns the exit status (-1 when a signal ended it).
    int Esperar();
    const std::string& Salida() const { return texto_[0]; }
    const std::string& Errores() const { return texto_[1]; }

  private:
    bool Leer(int cual);
    pid_t pid_ = -1;
    int estado_ = 0;
    int fd_[2] = {-1, -1};
    std::string texto_[2];
};

// A loopback TCP address in front of a terminal. The first connection is held (accepted, nothing
// passed on) until Abrir(); from then on it and every later one are relayed to the terminal.
class TCompuertaTcp {
  public:
    explicit TCompuertaTcp(std::uint16_t puertoTerminal);
    ~TCompuertaTcp();
    TCompuertaTcp(const TCompuertaTcp&) = delete;
    TCompuertaTcp& operator=(const TCompuertaTcp&) = delete;
    std::string Direccion() const;
    // Waits for the first connection and holds it; false when none came within a minute (a bound
    // against a run that never comes, not a timing).
    bool Retener();
    // Whether a further connection is waiting to be accepted now.
    bool OtraEsperando() const;
    void Abrir();

  private:
    void Relevar(int cliente);
    std::uint16_t puertoTerminal_;
    int escucha_ = -1;
    int retenida_ = -1;
    std::uint16_t puerto_ = 0;
    std::atomic<bool> fin_{false};
    std::mutex mutex_;
    std::vector<std::thread> hilos_;
};

} // namespace vts::test
