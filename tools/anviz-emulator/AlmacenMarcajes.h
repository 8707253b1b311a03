#pragma once
// The emulated terminal's record memory: punches in storage order, each with its new mark.
// Shared between the serving thread and callers of the emulator's API, hence the mutex.
#include "protocol/RegistroAnviz.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vts::anviz {

struct TMarcajeEmulado {
    TRegistroAnviz registro;
    bool nuevo = true;
    friend bool operator==(const TMarcajeEmulado&, const TMarcajeEmulado&) = default;
};

// "person;type;yyyy-mm-dd hh:nn:ss": person up to 40 bits, type = the record-type byte (0..255).
std::optional<TRegistroAnviz> LeerLineaMarcaje(std::string_view linea);
std::string LineaMarcaje(const TRegistroAnviz& registro);

class TAlmacenMarcajes {
  public:
    struct TPagina {
        std::vector<TRegistroAnviz> registros;
        std::size_t siguiente = 0; // storage index where the next page starts
    };

    // Saves every change to `ficheroEstado` when not empty.
    explicit TAlmacenMarcajes(std::string ficheroEstado = {}) : ficheroEstado_(std::move(ficheroEstado)) {}

    // Each throws std::runtime_error naming the file and line on a read failure.
    void CargarRegistros(const std::string& fichero); // every punch new
    void CargarEstado(const std::string& fichero);    // "person;type;time;0|1"
    void Generar(int cantidad);                       // distinct, deterministic punches, all new

    void Agregar(const TRegistroAnviz& registro);
    TPagina Pagina(std::size_t desde, bool soloNuevos, std::size_t cantidad) const;
    // The same walking from the newest record back: `saltar` records (of those asked for) are
    // passed over first; `siguiente` is the count to pass over for the next page.
    TPagina PaginaInversa(std::size_t saltar, bool soloNuevos, std::size_t cantidad) const;
    std::size_t Total() const;
    std::size_t Nuevos() const;
    std::size_t Usuarios() const;
    std::size_t BorrarTodos();
    std::size_t LimpiarMarcas();
    // The first `n` new records in storage order.
    std::size_t LimpiarMarcas(std::size_t n);
    std::vector<TMarcajeEmulado> Instantanea() const;

  private:
    void Guardar() const; // caller holds the mutex

    mutable std::mutex cerrojo_;
    std::vector<TMarcajeEmulado> marcajes_;
    std::string ficheroEstado_;
};

} // namespace vts::anviz
