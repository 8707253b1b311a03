/*
 * Keeps one table's rows in memory in key order and mirrors edits to the database. Abrir reads the
 * column list from the engine's system tables, prepares the insert and delete statements, then
 * loads every row unless the cursor is append-only. Edits and inserts go into buffer_, while
 * original_ keeps the row as it was read. Post writes the change and patches filas_ in place
 * instead of re-reading. Calculated fields follow the real columns in campos_ and are computed
 * lazily per row through calculo_, with calculando_ marking the row under computation.
 */
#include "TablaCursor.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "ErrorBD.h"
#include "TextoUtf8.h"

#include <algorithm>
#include <utility>

namespace vts {
namespace {

// RDB$FIELDS.RDB$FIELD_TYPE of a fixed-width CHAR column, whose values the engine pads with blanks.
constexpr int64_t kTipoMotorChar = 14;

// Unlisted codes, including the fixed CHAR code above, are bound as text.
ETipoCampo TipoDeMotor(int64_t tipo) {
    switch (tipo) {
    case 7: // SMALLINT
    case 8: // INTEGER
        return ETipoCampo::Entero;
    case 16: // BIGINT
        return ETipoCampo::Entero64;
    case 10: // FLOAT
    case 27: // DOUBLE PRECISION
        return ETipoCampo::Real;
    case 12: // DATE
    case 13: // TIME
    case 35: // TIMESTAMP
        return ETipoCampo::FechaHora;
    default:
        return ETipoCampo::Texto;
    }
}

} // namespace

TTablaCursor::TTablaCursor(TdmPrincipal& dm, std::string tabla, std::string clave, bool soloAnadir)
    : dm_(dm), tabla_(std::move(tabla)), clave_(std::move(clave)), soloAnadir_(soloAnadir) {}

TTablaCursor::~TTablaCursor() = default;

// Must precede Abrir, because LeerMetadatos appends calculados_ to campos_ and indexes them; each
// field is marked calculated whatever the caller set.
void TTablaCursor::DefinirCalculados(std::vector<TCampo> campos, TCalculo calculo) {
    if (Activo()) throw TErrorBD("Calculated fields must be defined before opening " + tabla_);
    calculados_ = std::move(campos);
    for (auto& c : calculados_)
        c.calculado = true;
    calculo_ = std::move(calculo);
}

void TTablaCursor::LeerMetadatos() {
    TConsulta q(dm_);
    // Rows come in column-position order, so campos_ follows the table's column order; trim
    // removes the blank padding of the stored names.
    q.SQL("select trim(rf.rdb$field_name), f.rdb$field_type, coalesce(f.rdb$character_length, 0), "
          "coalesce(rf.rdb$null_flag, 0) from rdb$relation_fields rf "
          "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
          "where rf.rdb$relation_name = '" +
          tabla_ + "' order by rf.rdb$field_position");
    q.Abrir();
    campos_.clear();
    indices_.clear();
    for (; !q.Eof(); q.Siguiente()) {
        TCampo c;
        c.nombre = q.Fila()[0].Texto();
        int64_t tipo = q.Fila()[1].Entero();
        c.tipo = TipoDeMotor(tipo);
        c.fijo = tipo == kTipoMotorChar;
        c.ancho = static_cast<int>(q.Fila()[2].Entero());
        c.requerido = q.Fila()[3].Entero() != 0;
        campos_.push_back(c);
    }
    // No column rows means the table name matched nothing.
    if (campos_.empty()) throw TErrorBD("Table " + tabla_ + " does not exist in this database");
    // Indices below numColumnas_ are real columns; those above are calculated. With 5 columns and
    // 2 calculated fields, indices 5 and 6 read calc[0] and calc[1].
    numColumnas_ = campos_.size();
    for (const auto& c : calculados_)
        campos_.push_back(c);
    for (std::size_t i = 0; i < campos_.size(); ++i)
        indices_[campos_[i].nombre] = static_cast<int>(i);
    auto it = indices_.find(clave_);
    if (it == indices_.end()) throw TErrorBD("Table " + tabla_ + " has no column " + clave_);
    indiceClave_ = static_cast<std::size_t>(it->second);

    // The insert lists every real column with one "?" each, in campos_ order, so Post can pass
    // buffer_.datos directly.
    std::string columnas, huecos;
    std::vector<ETipoCampo> tipos;
    for (std::size_t i = 0; i < numColumnas_; ++i) {
        const auto& c = campos_[i];
        columnas += (i ? ", " : "") + c.nombre;
        huecos += i ? ", ?" : "?";
        tipos.push_back(c.tipo);
    }
    const ETipoCampo tipoClave = campos_[indiceClave_].tipo;
    insertar_ = std::make_unique<TSentencia>(
        dm_, "insert into " + tabla_ + " (" + columnas + ") values (" + huecos + ")", tipos);
    borrar_ = std::make_unique<TSentencia>(dm_, "delete from " + tabla_ + " where " + clave_ + " = ?",
                                           std::vector<ETipoCampo>{tipoClave});
    // The select reuses this list, so each loaded row's datos lines up with campos_.
    columnasSelect_ = columnas;
}

void TTablaCursor::Abrir() {
    // An open cursor is left as it is; Refrescar re-reads it.
    if (Activo()) return;
    LeerMetadatos();
    estado_ = EEstado::Navegando;
    CargarFilas();
    pos_ = filas_.empty() ? -1 : 0;
    eof_ = filas_.empty();
}

void TTablaCursor::Cerrar() {
    filas_.clear();
    pos_ = -1;
    eof_ = true;
    estado_ = EEstado::Inactivo;
    // The next Abrir re-reads the metadata and prepares new statements.
    insertar_.reset();
    borrar_.reset();
}

void TTablaCursor::CargarFilas() {
    filas_.clear();
    // The counter rises even for an append-only cursor, which reads nothing.
    ++lecturas_;
    if (soloAnadir_) return;
    TConsulta q(dm_);
    q.SQL("select " + columnasSelect_ + " from " + tabla_ + " order by " + clave_);
    q.Abrir();
    for (; !q.Eof(); q.Siguiente()) {
        TFilaCursor f;
        f.datos = q.Fila();
        for (std::size_t i = 0; i < numColumnas_; ++i)
            if (campos_[i].fijo && f.datos[i].EsTexto())
                f.datos[i] = utf8::SinBlancosFinales(f.datos[i].Texto());
        filas_.push_back(std::move(f));
    }
}

int TTablaCursor::Indice(std::string_view nombre) const {
    auto it = indices_.find(nombre);
    if (it == indices_.end()) throw TErrorBD("Field '" + std::string(nombre) + "' not found in " + tabla_);
    return it->second;
}

std::size_t TTablaCursor::Ancho(std::string_view nombre) const {
    auto it = indices_.find(nombre);
    if (it == indices_.end()) return 0;
    const TCampo& c = campos_[static_cast<std::size_t>(it->second)];
    // Only a text column with a known length has a width; anything else gives 0.
    return c.tipo == ETipoCampo::Texto && c.ancho > 0 ? static_cast<std::size_t>(c.ancho) : 0;
}

const TTablaCursor::TFilaCursor* TTablaCursor::FilaVisible() const {
    // While calculo_ runs, reads see the row being computed; otherwise they see the pending edit
    // or insert, and otherwise the current row.
    if (calculando_) return calculando_;
    if (estado_ == EEstado::Edicion || estado_ == EEstado::Insercion) return &buffer_;
    if (pos_ < 0 || pos_ >= NumFilas()) return nullptr;
    return &filas_[static_cast<std::size_t>(pos_)];
}

void TTablaCursor::Calcular(TFilaCursor& fila) const {
    // The calculated values start null and are marked valid before the callback; a throw marks
    // them invalid again so the next read retries.
    fila.calc.assign(campos_.size() - numColumnas_, TValor());
    fila.calcValido = true;
    if (!calculo_) return;
    // calculando_ points Campo and AsignarCalculado at this row for the length of the callback,
    // and it is cleared on both paths.
    calculando_ = &fila;
    try {
        calculo_(const_cast<TTablaCursor&>(*this));
    } catch (...) {
        calculando_ = nullptr;
        fila.calcValido = false;
        throw;
    }
    calculando_ = nullptr;
}

const TValor& TTablaCursor::Campo(std::string_view nombre) const {
    // A static null lets a reference be returned when no row is visible.
    static const TValor nulo;
    int i = Indice(nombre);
    const TFilaCursor* fila = FilaVisible();
    if (!fila) return nulo;
    if (static_cast<std::size_t>(i) < numColumnas_) return fila->datos[static_cast<std::size_t>(i)];
    // Calculated values are computed on first read after the row loads or changes. The row already
    // being computed is skipped, so a calculation reading its own field gets the value so far
    // instead of recursing.
    if (!fila->calcValido && fila != calculando_) Calcular(const_cast<TFilaCursor&>(*fila));
    return fila->calc[static_cast<std::size_t>(i) - numColumnas_];
}

TValor TTablaCursor::Ajustar(const TCampo& c, TValor v) const {
    if (v.EsNulo()) return v;
    switch (c.tipo) {
    case ETipoCampo::Texto: {
        std::string t = v.Texto();
        // The text is cut to the column's width; a width of 0 (unknown) leaves it whole.
        return c.ancho > 0 ? TValor(utf8::Cortar(t, static_cast<std::size_t>(c.ancho)))
                           : TValor(std::move(t));
    }
    case ETipoCampo::Entero:
    case ETipoCampo::Entero64:
        return TValor(v.Entero());
    case ETipoCampo::Real:
        return TValor(v.Real());
    case ETipoCampo::FechaHora:
        return TValor(v.FechaHora());
    }
    return v;
}

void TTablaCursor::Asignar(std::string_view nombre, TValor valor) {
    // Only a pending edit or insert can be written, and calculated fields are refused here; they
    // are set through AsignarCalculado.
    if (estado_ != EEstado::Edicion && estado_ != EEstado::Insercion)
        throw TErrorBD(tabla_ + " is not in edit or insert mode");
    int i = Indice(nombre);
    if (static_cast<std::size_t>(i) >= numColumnas_)
        throw TErrorBD("Field '" + std::string(nombre) + "' is calculated");
    buffer_.datos[static_cast<std::size_t>(i)] =
        Ajustar(campos_[static_cast<std::size_t>(i)], std::move(valor));
    // Marks the calculated values stale so they are recomputed from the new value.
    buffer_.calcValido = false;
}

void TTablaCursor::AsignarCalculado(std::string_view nombre, TValor valor) {
    int i = Indice(nombre);
    if (!calculando_ || static_cast<std::size_t>(i) < numColumnas_)
        throw TErrorBD("Field '" + std::string(nombre) + "' can only be set while its row is computed");
    // calculando_ always points at buffer_ or a row of filas_, both owned by this cursor.
    const_cast<TFilaCursor*>(calculando_)->calc[static_cast<std::size_t>(i) - numColumnas_] =
        Ajustar(campos_[static_cast<std::size_t>(i)], std::move(valor));
}

void TTablaCursor::Editar() {
    // A second Editar keeps the pending buffer untouched.
    if (estado_ == EEstado::Edicion || estado_ == EEstado::Insercion) return;
    if (estado_ == EEstado::Inactivo) throw TErrorBD(tabla_ + " is not open");
    if (pos_ < 0) throw TErrorBD("Cannot edit: " + tabla_ + " has no current row");
    // Both copies start as the current row; Post compares them column by column.
    buffer_ = filas_[static_cast<std::size_t>(pos_)];
    original_ = buffer_;
    estado_ = EEstado::Edicion;
}

void TTablaCursor::Anadir() {
    if (estado_ == EEstado::Inactivo) throw TErrorBD(tabla_ + " is not open");
    ExigirSinEdicion("add a row");
    // A new row starts with every column null and its calculated values invalid.
    buffer_ = TFilaCursor();
    buffer_.datos.assign(numColumnas_, TValor());
    estado_ = EEstado::Insercion;
}

void TTablaCursor::Cancelar() {
    // Only the state changes; buffer_ is left in place but is no longer visible.
    if (estado_ == EEstado::Edicion || estado_ == EEstado::Insercion) estado_ = EEstado::Navegando;
}

void TTablaCursor::Post() {
    if (estado_ != EEstado::Edicion && estado_ != EEstado::Insercion) return;
    // Required columns are checked before anything is written.
    for (std::size_t i = 0; i < numColumnas_; ++i)
        if (campos_[i].requerido && buffer_.datos[i].EsNulo())
            throw TErrorBD("Field '" + campos_[i].nombre + "' must have a value");
    // Snapshot for DeshacerPost.
    ultimoPost_ = {estado_, buffer_, original_, pos_};
    if (estado_ == EEstado::Insercion) {
        insertar_->Ejecutar(buffer_.datos);
        estado_ = EEstado::Navegando;
        // An append-only cursor holds no rows, so there is nothing to place.
        if (soloAnadir_) return;
        // Key order: the new row takes its place among the others.
        buffer_.calcValido = false;
        const TValor& clave = buffer_.datos[indiceClave_];
        auto antes = [&](const TValor& otra) {
            // Integer keys compare numerically and other keys as text. With keys 2, 5, 9 and a new
            // key 7, k stops at 2, so the row goes in at index 2 and pos_ becomes 2.
            return clave.EsEntero() ? otra.Entero() < clave.Entero() : otra.Texto() < clave.Texto();
        };
        std::size_t k = 0;
        while (k < filas_.size() && antes(filas_[k].datos[indiceClave_]))
            ++k;
        filas_.insert(filas_.begin() + static_cast<std::ptrdiff_t>(k), buffer_);
        pos_ = static_cast<int>(k);
        eof_ = false;
        return;
    }
    // Only the columns the edit changed are written: what another program stored meanwhile in
    // the row's other columns (a run's outcome beside an operator's edit) stays.
    std::string asignaciones;
    std::vector<ETipoCampo> tipos;
    TFila params;
    std::vector<std::size_t> cambiadas;
    for (std::size_t i = 0; i < numColumnas_; ++i) {
        // The key is never updated, and unchanged columns are skipped. Editing one of six columns
        // writes "update T set X = ? where K = ?".
        if (i == indiceClave_ || buffer_.datos[i] == original_.datos[i]) continue;
        asignaciones += (asignaciones.empty() ? "" : ", ") + campos_[i].nombre + " = ?";
        tipos.push_back(campos_[i].tipo);
        params.push_back(buffer_.datos[i]);
        cambiadas.push_back(i);
    }
    // When nothing changed, no SQL is run, but the state still returns to browsing.
    if (!asignaciones.empty()) {
        tipos.push_back(campos_[indiceClave_].tipo);
        // The row is matched by its key as read when the edit began.
        params.push_back(original_.datos[indiceClave_]);
        TSentencia actualizar(dm_, "update " + tabla_ + " set " + asignaciones + " where " + clave_ + " = ?",
                              tipos);
        // The update is built per Post because the set of changed columns varies; it runs through
        // dm_.EscribirConReintento.
        dm_.EscribirConReintento([&] { actualizar.Ejecutar(params); });
    }
    // Only the changed columns are copied into the cached row; the others keep what was read, and
    // nothing is re-read.
    TFilaCursor& fila = filas_[static_cast<std::size_t>(pos_)];
    for (std::size_t i : cambiadas)
        fila.datos[i] = buffer_.datos[i];
    fila.calcValido = false;
    estado_ = EEstado::Navegando;
}

void TTablaCursor::DeshacerPost() {
    // Nothing is done when there is no post to undo or the cursor is closed.
    if (ultimoPost_.estado == EEstado::Inactivo || !Activo()) return;
    if (Editando()) Cancelar();
    // Clearing ultimoPost_ makes a second call do nothing.
    const TPostDeshacible p = std::exchange(ultimoPost_, TPostDeshacible{});
    if (p.estado == EEstado::Insercion) {
        // An insert is undone by removing the row at the current position, where Post left it, and
        // the position is clamped. For example, removing the only row gives -1.
        if (!soloAnadir_ && p.pos >= 0 && pos_ >= 0) {
            filas_.erase(filas_.begin() + pos_);
            pos_ = filas_.empty() ? -1 : std::min(pos_, NumFilas() - 1);
            eof_ = filas_.empty();
        }
    } else {
        // The cached row and original_ go back to the as-read version, so a repeated Post compares
        // against the pre-edit values again.
        if (p.pos < 0 || p.pos >= NumFilas()) return;
        pos_ = p.pos;
        filas_[static_cast<std::size_t>(pos_)] = p.original;
        original_ = p.original;
    }
    // The posted buffer becomes pending again in its old state, so the same Post can be repeated.
    buffer_ = p.buffer;
    buffer_.calcValido = false;
    estado_ = p.estado;
}

void TTablaCursor::ExigirSinEdicion(const char* accion) const {
    if (Editando())
        throw TErrorBD("Cannot " + std::string(accion) + ": " + tabla_ +
                       " has an edit pending; store it or cancel it first");
}

void TTablaCursor::Borrar() {
    // A pending insert is simply dropped; nothing reaches the database.
    if (estado_ == EEstado::Insercion) {
        Cancelar();
        return;
    }
    // A pending edit is dropped before deleting.
    Cancelar();
    if (pos_ < 0) throw TErrorBD("Cannot delete: " + tabla_ + " has no current row");
    borrar_->Ejecutar({filas_[static_cast<std::size_t>(pos_)].datos[indiceClave_]});
    filas_.erase(filas_.begin() + pos_);
    // The next row takes the same index, or the last row does. With 3 rows, deleting index 2
    // leaves pos_ at 1; deleting the only row gives -1.
    if (pos_ >= NumFilas()) pos_ = NumFilas() - 1;
    eof_ = filas_.empty();
}

void TTablaCursor::Primero() {
    // On row 0 with a pending edit or insert nothing moves, so no error is raised.
    if (Editando() && pos_ == 0) return;
    ExigirSinEdicion("move");
    pos_ = filas_.empty() ? -1 : 0;
    eof_ = filas_.empty();
}

void TTablaCursor::Siguiente() {
    ExigirSinEdicion("move");
    // At the last row the position stays put and only eof_ is set.
    if (pos_ + 1 < NumFilas()) {
        ++pos_;
    } else {
        eof_ = true;
    }
}

bool TTablaCursor::IrA(int posicion) {
    if (posicion < 0 || posicion >= NumFilas()) return false;
    // Only a pending edit may stay on its own row; a pending insert still throws.
    if (posicion == pos_ && estado_ == EEstado::Edicion) return true;
    ExigirSinEdicion("move");
    pos_ = posicion;
    eof_ = false;
    return true;
}

bool TTablaCursor::Localizar(int64_t clave) {
    for (int k = 0; k < NumFilas(); ++k)
        if (filas_[static_cast<std::size_t>(k)].datos[indiceClave_].Entero() == clave) return IrA(k);
    return false;
}

void TTablaCursor::Refrescar() {
    if (!Activo()) return;
    // The current key and index are saved before filas_ is replaced.
    TValor clave = pos_ >= 0 ? filas_[static_cast<std::size_t>(pos_)].datos[indiceClave_] : TValor();
    int anterior = pos_;
    // The cached rows an undo would restore are replaced, so undo is no longer offered.
    ultimoPost_ = {};
    CargarFilas();
    pos_ = -1;
    // A null key (no current row) leaves pos_ at -1.
    for (int k = 0; k < NumFilas() && !clave.EsNulo(); ++k)
        if (filas_[static_cast<std::size_t>(k)].datos[indiceClave_] == clave) pos_ = k;
    if (pos_ < 0 && estado_ == EEstado::Edicion) {
        // The edited row is gone: there is nothing left to store the edit into.
        estado_ = EEstado::Navegando;
        diag::Aviso("base de datos",
                    tabla_ + ": the row being edited was deleted meanwhile; its edit is dropped");
    }
    // If the row is gone, the cursor stays at the same index clamped to the new range. Index 7
    // with 5 rows left becomes 4, and -1 becomes 0.
    if (pos_ < 0 && !filas_.empty()) pos_ = std::min(std::max(anterior, 0), NumFilas() - 1);
    eof_ = filas_.empty();
}

} // namespace vts
