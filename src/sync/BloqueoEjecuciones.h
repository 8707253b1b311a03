#pragma once
// One synchronisation run at a time on a store, whichever process starts it: an exclusive lock on
// a file of the store's engine lock directory (see MotorEmbebido.h), which every process that
// opens the store shares. The lock is the kernel's, so it goes with the process however that ends.
// Within a process it can be taken again (a command that holds it for its whole life runs the
// synchroniser, which takes it for each run).
//
// A store on a Firebird server is shared by processes of several machines, which share no lock
// directory: its run lock lives in the store itself (TBloqueoEnAlmacen, AlmacenServidor.h), held
// by an attachment of its own for as long as the run, and freed by the server when that
// attachment's connection drops, however the holder ends.
//
// The file is opened for reading when it cannot be opened for writing (made by another user or
// under a stricter umask): an advisory lock needs no more. A lock that cannot be taken at all is
// never skipped: Intentar() and Esperar() then throw TErrorBloqueoEjecuciones.
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace vts {

// The run lock cannot be taken at all (its file cannot be made or opened, the system refuses the
// lock): the text is the operator's, naming the lock file and the cause.
class TErrorBloqueoEjecuciones : public std::runtime_error {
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
    // it. Throws TErrorBloqueoEjecuciones when it cannot be taken at all.
    bool Intentar();
    // Waits while another process holds it. `abandonar`, when given, is asked between attempts
    // (it may itself wait a little) and ends the wait, without the lock, once it says true.
    // Throws TErrorBloqueoEjecuciones when it cannot be taken at all.
    bool Esperar(const std::function<bool()>& abandonar = {});
    // Lets it go (at once; the destructor would too).
    void Soltar();

  private:
    bool EnServidor() const;
    std::filesystem::path almacen_;
    std::filesystem::path fichero_; // decided at the first attempt
    bool tomado_ = false;
};

} // namespace vts
