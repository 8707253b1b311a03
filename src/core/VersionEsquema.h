#pragma once
// The version of the store's schema and the steps that bring an older store up to date.
//
// The version is the one-row, read-only view VERSION_ESQUEMA, whose definition is the number. A view
// rather than a row in a table: the engine cannot write into a table created by the same uncommitted
// transaction, while a view is redefined by DDL and so commits or rolls back together with the
// step's own DDL; and no settings command can overwrite it. A store made before versions were
// recorded has no such view and is version 1.
#include <stdexcept>
#include <string>

namespace vts {

class TdmPrincipal;

// The version that this program writes; the schema script creates a store at this version.
int VersionEsquemaPrograma();

// The version recorded in the connected store. Throws TErrorBD when the file holds none of this
// program's tables.
int LeerVersionEsquema(TdmPrincipal& dm);

// The store was written by a newer program; it is left untouched.
class TErrorEsquemaMasReciente : public std::runtime_error {
  public:
    explicit TErrorEsquemaMasReciente(int version);
    int Version() const { return version_; }

  private:
    int version_;
};

// Brings the connected store to VersionEsquemaPrograma(): every missing step, in order, each in a
// transaction of its own that also records its version, then the index statistics refreshed when a
// step added an index. Returns the version the store had. Throws TErrorEsquemaMasReciente, or TErrorBD
// when a step fails (the store keeps the version and contents of the last whole step; no step
// changes a row's values). Call it right after connecting, before any cursor or query is open.
int ActualizarEsquema(TdmPrincipal& dm);

} // namespace vts
