#pragma once
// A table cursor in key order: the rows of one table, a current row, edit/post with the columns'
// widths, append, delete, refresh keeping the position, and calculated fields computed on demand.
// Small tables are held whole; an append-only cursor (the punch table) holds no rows at all.
#include "Sentencia.h"
#include "Valor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vts {

class TdmPrincipal;

struct TCampo {
    std::string nombre;
    ETipoCampo tipo = ETipoCampo::Texto;
    int ancho = 0;     // characters, for texts
    bool fijo = false; // CHAR: blanks that pad the value are not part of it
    bool requerido = false;
    bool calculado = false;
};

class TTablaCursor {
  public:
    enum class EEstado { Inactivo, Navegando, Edicion, Insercion };
    using TCalculo = std::function<void(TTablaCursor&)>;

    TTablaCursor(TdmPrincipal& dm, std::string tabla, std::string clave, bool soloAnadir = false);
    ~TTablaCursor();
    TTablaCursor(const TTablaCursor&) = delete;
    TTablaCursor& operator=(const TTablaCursor&) = delete;

    // Calculated fields: values of the row, not columns. `calculo` fills them for the row being
    // computed, reading that row through Campo() and writing with AsignarCalculado().
    void DefinirCalculados(std::vector<TCampo> campos, TCalculo calculo);

    void Abrir();
    void Cerrar();
    bool Activo() const { return estado_ != EEstado::Inactivo; }
    EEstado EstadoActual() const { return estado_; }
    const std::string& Tabla() const { return tabla_; }
    const std::vector<TCampo>& Campos() const { return campos_; }
    // A text column's width in characters; 0 for other fields, unknown ones or a closed cursor.
    std::size_t Ancho(std::string_view nombre) const;

    int NumFilas() const { return static_cast<int>(filas_.size()); }
    int Posicion() const { return pos_; } // -1 when there is no row
    bool Vacia() const { return filas_.empty(); }
    bool Eof() const { return eof_; }
    // Moving never writes: with an edit or insert pending, moving to another row throws TErrorBD
    // (store it with Post() or drop it with Cancelar() first); moving to the row being edited is
    // allowed.
    void Primero();
    void Siguiente();
    bool IrA(int posicion);
    bool Localizar(int64_t clave);

    // Value of a field (column or calculated) of the current row, or of the pending edit.
    const TValor& Campo(std::string_view nombre) const;
    // Writes into the pending edit; texts are cut to the column's width.
    void Asignar(std::string_view nombre, TValor valor);
    void AsignarCalculado(std::string_view nombre, TValor valor);

    void Editar();
    void Anadir();
    // Writes the pending edit (only the columns it changed since Editar(), whatever another program
    // stored meanwhile in the others) or the pending insert.
    void Post();
    // Inside a unit of work that is then rolled back: puts the last Post() back as a pending edit
    // or insert, and the row as it was read.
    void DeshacerPost();
    void Cancelar();
    void Borrar();
    // Re-reads the rows from the database; stays on the row with the same key, else the same place.
    // A pending edit stays pending (and is dropped, with a report, when its row is gone); a pending
    // insert stays pending.
    void Refrescar();
    // Counts the reads of the rows from the database (opening, refresh): values derived from
    // other tables for every row are read again when it changes.
    uint64_t Lecturas() const { return lecturas_; }

  private:
    struct TFilaCursor {
        TFila datos;
        TFila calc;
        bool calcValido = false;
    };
    int Indice(std::string_view nombre) const;
    void LeerMetadatos();
    void CargarFilas();
    void Calcular(TFilaCursor& fila) const;
    const TFilaCursor* FilaVisible() const;
    bool Editando() const { return estado_ == EEstado::Edicion || estado_ == EEstado::Insercion; }
    void ExigirSinEdicion(const char* accion) const;
    TValor Ajustar(const TCampo& campo, TValor valor) const;

    TdmPrincipal& dm_;
    std::string tabla_, clave_;
    bool soloAnadir_;
    std::vector<TCampo> campos_; // columns first, then calculated fields
    std::vector<TCampo> calculados_;
    std::string columnasSelect_;
    size_t numColumnas_ = 0;
    size_t indiceClave_ = 0;
    std::map<std::string, int, std::less<>> indices_;
    TCalculo calculo_;
    std::vector<TFilaCursor> filas_;
    int pos_ = -1;
    uint64_t lecturas_ = 0;
    bool eof_ = true;
    EEstado estado_ = EEstado::Inactivo;
    mutable TFilaCursor buffer_;
    TFilaCursor original_; // the edited row as it was read when the edit began
    struct TPostDeshacible {
        EEstado estado = EEstado::Inactivo;
        TFilaCursor buffer, original;
        int pos = -1;
    } ultimoPost_;
    mutable const TFilaCursor* calculando_ = nullptr;
    std::unique_ptr<TSentencia> insertar_, borrar_;
};

} // namespace vts
