#pragma once
// A store on a Firebird server: the program connects as a user of its own that holds only the
// rights it needs on the store (reading and writing its tables, drawing numbers from its
// generators); the store's owner (the administrator who created it) keeps every other right, so
// schema changes and upgrades are the owner's.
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

} // namespace vts
