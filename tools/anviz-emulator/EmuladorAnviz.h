#pragma once
// An emulated terminal: speaks TC_B on a TCP port of 127.0.0.1 or on a pseudo-terminal, serving
// one connection after another until stopped. Runs in-process (tests) or as anviz-emulator.
#include "AlmacenMarcajes.h"
#include "AtencionComandos.h"
#include "protocol/Descriptor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vts::anviz {

struct TOpcionesEmulador {
    std::uint32_t idDispositivo = 1;
    bool pty = false;             // a pseudo-terminal instead of TCP
    std::uint16_t puerto = 0;     // TCP port, 0 = let the system choose
    std::string ficheroRegistros; // initial punches, all new
    int generar = 0;              // or this many generated punches
    std::string ficheroEstado;    // records and marks, reloaded at start when it exists
    TFallosEmulador fallos;
};

class TEmuladorAnviz {
  public:
    // Loads the records and opens the listener or the pty; throws std::runtime_error on failure.
    explicit TEmuladorAnviz(TOpcionesEmulador opciones);
    TEmuladorAnviz(const TEmuladorAnviz&) = delete;
    TEmuladorAnviz& operator=(const TEmuladorAnviz&) = delete;

    // Serves until Detener(); call it on one thread only.
    void Ejecutar();
    // From any thread or a signal handler.
    void Detener();

    std::uint16_t Puerto() const { return puerto_; }
    const std::string& RutaPty() const { return rutaPty_; }

    void AgregarMarcaje(const TRegistroAnviz& registro) { almacen_.Agregar(registro); }
    std::vector<TMarcajeEmulado> Marcajes() const { return almacen_.Instantanea(); }

  private:
    enum class EFin { Detenido, Cortado, Error };
    EFin Servir(int fd, bool esSocket);
    // The pause before an answer to `comando`; false when the emulator was stopped meanwhile.
    bool EsperarRetardo(std::uint8_t comando);
    bool Escribir(int fd, bool esSocket, const std::vector<std::uint8_t>& bytes);
    void AbrirTcp();
    void AbrirPty();

    TOpcionesEmulador opciones_;
    TAlmacenMarcajes almacen_;
    TDescriptor escucha_;
    TDescriptor maestroPty_;
    TDescriptor esclavoPty_; // held open so the line never hangs up between clients
    TDescriptor avisoLectura_;
    TDescriptor avisoEscritura_;
    std::atomic<bool> detenido_{false};
    std::uint16_t puerto_ = 0;
    std::string rutaPty_;
};

// Runs an emulator on its own thread for the lifetime of this object.
class TEmuladorEnHilo {
  public:
    explicit TEmuladorEnHilo(TOpcionesEmulador opciones)
        : emulador_(std::make_unique<TEmuladorAnviz>(std::move(opciones))),
          hilo_([e = emulador_.get()] { e->Ejecutar(); }) {}
    ~TEmuladorEnHilo() {
        emulador_->Detener();
        hilo_.join();
    }
    TEmuladorAnviz& operator*() { return *emulador_; }
    TEmuladorAnviz* operator->() { return emulador_.get(); }

  private:
    std::unique_ptr<TEmuladorAnviz> emulador_;
    std::thread hilo_;
};

} // namespace vts::anviz
