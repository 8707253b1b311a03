#pragma once
// A store on a Firebird server: the program connects as a user of its own that holds only the
// rights it needs on the store (reading and writing its tables, drawing numbers from its
// generators); the store's owner (the administrator who created it) keeps every other right, so
// schema changes and upgrades are the owner's.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vts {

class TdmPrincipal;

// The GRANT statements that give `usuario` what the program needs on the store `dm` is connected
// to: SELECT, INSERT, UPDATE, DELETE on every table of the store and SELECT on its views, USAGE of
// its generators. Read from the store's own metadata, so an upgraded schema is covered.
std::vector<std::string> PermisosPrograma(TdmPrincipal& dm, const std::string& usuario);

// Runs PermisosPrograma as one transaction; `dm` must be connected as the store's owner or an
// administrator.
void ConcederPermisosPrograma(TdmPrincipal& dm, const std::string& usuario);

// What an administrator runs on the server to make the program's user (the password is chosen by
// the administrator and given to the program through standard input, never written here).
std::string SentenciaCrearUsuario(const std::string& usuario);

// The user and password this process connects to a store on a server with, recorded when the
// engine is prepared for it (see PrepararMotor), so that the run lock can attach on its own.
void RecordarCredencialesServidor(const std::string& almacen, const std::string& usuario,
                                  const std::string& clave);

// The run lock of a store on a server, held in the store itself: a dedicated attachment whose
// transaction has updated the store's run-lock row (CONFIGURACION 'BLOQUEO_EJECUCIONES') and keeps
// it until the run ends. Another machine's attempt meets the row's lock at once (no wait); a
// holder that dies loses its attachment, and the server rolls its transaction back, freeing the
// row, as soon as the connection drops. The row's value says who holds it (machine, process, since
// when), for the log.
class TBloqueoEnAlmacen {
  public:
    explicit TBloqueoEnAlmacen(std::string almacen);
    ~TBloqueoEnAlmacen();
    TBloqueoEnAlmacen(const TBloqueoEnAlmacen&) = delete;
    TBloqueoEnAlmacen& operator=(const TBloqueoEnAlmacen&) = delete;
    // True when held now; false when another attachment holds it. Throws std::runtime_error with
    // the operator's text when the store cannot be reached or refuses the lock for another reason.
    bool Intentar();
    void Soltar();
    bool Tomado() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vts
