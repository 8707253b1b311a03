#pragma once
// One synchronisation run at a time on a store, whichever process starts it: an exclusive lock on
// a file of the engine's lock directory, which every process that opens the store shares. The
// lock is the kernel's, so it goes with the process however that ends. Within a process it can be
// taken again (a command that holds it for its whole life runs the synchroniser, which takes it
// for each run). Without a lock directory (a store served remotely) there is nothing to hold.
#include <filesystem>
#include <functional>

namespace vts {

class TBloqueoEjecuciones {
  public:
    static std::filesystem::path Fichero(const std::filesystem::path& almacen);

    // Holds nothing yet.
    explicit TBloqueoEjecuciones(const std::filesystem::path& almacen);
    ~TBloqueoEjecuciones();
    TBloqueoEjecuciones(const TBloqueoEjecuciones&) = delete;
    TBloqueoEjecuciones& operator=(const TBloqueoEjecuciones&) = delete;

    // Takes it unless another process holds it; true when held.
    bool Intentar();
    // Waits while another process holds it. `abandonar`, when given, is asked between attempts
    // (it may itself wait a little) and ends the wait, without the lock, once it says true.
    bool Esperar(const std::function<bool()>& abandonar = {});
    // Lets it go (at once; the destructor would too).
    void Soltar();

  private:
    std::filesystem::path fichero_;
    bool tomado_ = false;
};

} // namespace vts
