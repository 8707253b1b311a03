#pragma once
// A new database file in a temporary folder (a copy of one made from the schema script once per
// run), with a connected data module, and a scripted stand-in for the operator.
#include "DModPrincipal.h"
#include "Interaccion.h"
#include "TestSupport.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vts::test {

// Copies a new store, made from the schema script once per test run, to `destino`.
void CopiarAlmacenNuevo(const std::filesystem::path& destino);

// Where a test's store lives: a file opened by the embedded engine, or a file served by the
// private Firebird server of the test run (tests/servidor), reached through its loopback port as
// the program's own user, which holds only the program's rights on it.
enum class ETipoAlmacen { Embebido, Servidor };
std::string NombreTipoAlmacen(ETipoAlmacen tipo);
inline void PrintTo(ETipoAlmacen tipo, std::ostream* os) {
    *os << NombreTipoAlmacen(tipo);
}

// The private server of this test run, as its start-up script recorded it.
struct TServidorPrueba {
    int puerto = 0;
    std::string admin, claveAdmin; // the server's administrator
    std::string usuario, clave;    // the program's user
    std::filesystem::path datos;   // a folder the server writes its stores in
    // "127.0.0.1/PORT:FILE"
    std::string Direccion(const std::filesystem::path& fichero) const;
};
// Throws when no server runs for this test run (the CTest fixture vts_servidor_fb starts one;
// VTS_SERVIDOR_FB names the folder of one started by hand with tests/servidor/servidor-firebird.sh).
const TServidorPrueba& Servidor();

class TBaseDatosPrueba {
  public:
    explicit TBaseDatosPrueba(ETipoAlmacen tipo = ETipoAlmacen::Embebido);
    ~TBaseDatosPrueba();
    TBaseDatosPrueba(const TBaseDatosPrueba&) = delete;
    TBaseDatosPrueba& operator=(const TBaseDatosPrueba&) = delete;
    ETipoAlmacen Tipo() const { return tipo_; }
    // What the program connects to: the file, or the server's address of it.
    std::filesystem::path RutaBD() const;
    // The user and password the program connects as.
    TParametrosConexion Conexion() const;
    const TCarpetaTemporal& Carpeta() const { return carpeta_; }
    // The key file used to protect credentials in this test (inside the folder).
    std::filesystem::path FicheroClave() const { return carpeta_ / "secretos.key"; }
    TdmPrincipal& dm() { return dm_; }
    // Connects dm() and opens its cursors (with the status fields installed).
    void ConectarYAbrir();
    // Inserts a terminal row with SQL and returns its ID.
    int32_t CrearTerminal(const std::string& codigo, const std::string& activo = "N");
    // An active terminal reached over IP at `direccion` as device `idDispositivo`; returns its ID.
    int32_t CrearTerminalIP(const std::string& codigo, int idDispositivo, const std::string& direccion);
    // Company EMP1 with control code ctrl1 on the service at https://localhost/veltiempo/ws/ (the
    // test says where localhost:443 really is).
    void GuardarEmpresa();

  private:
    ETipoAlmacen tipo_;
    TCarpetaTemporal carpeta_;
    std::filesystem::path ficheroServidor_; // the server's file, for a store on the server
    TdmPrincipal dm_;
};

// Records every message and answers questions from a queue (No when it is empty).
class TInteraccionGuionada : public TInteraccion {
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
