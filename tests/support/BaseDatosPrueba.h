#pragma once
// A new database file in a temporary folder (a copy of one made from the schema script once per
// run), with a connected data module, and a scripted stand-in for the operator.
#include "DModPrincipal.h"
#include "Interaccion.h"
#include "TestSupport.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vts::test {

// Copies a new store, made from the schema script once per test run, to `destino`.
void CopiarAlmacenNuevo(const std::filesystem::path& destino);

class BaseDatosPrueba {
  public:
    BaseDatosPrueba();
    std::filesystem::path RutaBD() const { return carpeta_ / "VelTiempoSync.gdb"; }
    const CarpetaTemporal& Carpeta() const { return carpeta_; }
    // The key file used to protect credentials in this test (inside the folder).
    std::filesystem::path FicheroClave() const { return carpeta_ / "secretos.key"; }
    TdmPrincipal& dm() { return dm_; }
    // Connects dm() and opens its cursors (with the status fields installed).
    void ConectarYAbrir();
    // Inserts a terminal row with SQL and returns its ID.
    int32_t CrearTerminal(const std::string& codigo, const std::string& activo = "N");

  private:
    CarpetaTemporal carpeta_;
    TdmPrincipal dm_;
};

// Records every message and answers questions from a queue (No when it is empty).
class InteraccionGuionada : public Interaccion {
  public:
    std::vector<std::string> mensajes, errores, preguntas;
    std::deque<bool> respuestas;
    void Mensaje(const std::string& t) override { mensajes.push_back(t); }
    void MensajeError(const std::string& t) override { errores.push_back(t); }
    bool Pregunta(const std::string& t) override {
        preguntas.push_back(t);
        if (respuestas.empty()) return false;
        bool r = respuestas.front();
        respuestas.pop_front();
        return r;
    }
};

} // namespace vts::test
