#pragma once
// One synchronisation run at a time on a store, whichever process starts it: an exclusive lock on
// a file of the store's engine lock directory (see MotorEmbebido.h), which every process that
// opens the store shares. The lock is the kernel's, so it goes with the process however that ends.
// Within a process it can be taken again (a command that holds it for its whole life runs the
// synchroniser, which takes it for each run). Without a lock directory (a store served remotely)
// there is nothing to hold.
//
// The file is opened for reading when it cannot be opened for writing (made by another user or
// under a stricter umask): an advisory lock needs no more. A lock that cannot be taken at all is
// never skipped: Intentar() and Esperar() then throw ErrorBloqueoEjecuciones.
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace vts {

// The run lock cannot be taken at all (its file cannot be made or opened, the system refuses the
// lock): the text is the operator's, naming the lock file and the cause.
class ErrorBloqueoEjecuciones : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TBloqueoEjecuciones {
  public:
    static std::filesystem::path Fichero(const std::filesystem::path& almacen);

    // Holds nothing yet.
    explicit TBloqueoEjecuciones(const std::filesystem::path& almacen);
    ~TBloqueoEjecuciones();
    TBloqueoEjecuciones(const TBloqueoEjecuciones&) = delete;
    TBloqueoEjecuciones& operator=(const TBloqueoEjecuciones&) = delete;

    // Takes it unless another process holds it; true when held, false when another process holds
    // it. Throws ErrorBloqueoEjecuciones when it cannot be taken at all.
    bool Intentar();
    // Waits while another process holds it. `abandonar`, when given, is asked between attempts
    // (it may itself wait a little) and ends the wait, without the lock, once it says true.
    // Throws ErrorBloqueoEjecuciones when it cannot be taken at all.
    bool Esperar(const std::function<bool()>& abandonar = {});
    // Lets it go (at once; the destructor would too).
    void Soltar();

  private:
    std::filesystem::path almacen_;
    std::filesystem::path fichero_; // decided at the first attempt
    bool tomado_ = false;
};

} // namespace vts
