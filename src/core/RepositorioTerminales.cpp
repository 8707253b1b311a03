/*
 * Reads and writes the terminal rows: a run's outcome, a row's configuration, importing the
 * service's terminals and deleting a terminal. Each outcome goes through Actualizar, which builds
 * an update naming only the given columns plus the ID and turns a lasting write conflict into
 * TErrorConflictoTerminal. Configuration is read from, and written into, a cursor's current row.
 * Imports and deletions prepare their own statements and run them inside one TTransaccion,
 * confirmed only after every write. Status rows are mapped by EstadoDeFila, so a cursor's row and
 * a query's row are read the same way.
 */
#include "RepositorioTerminales.h"

#include "Consulta.h"
#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "General.h"
#include "Sentencia.h"
#include "TablaCursor.h"
#include "TextoUtf8.h"

#include <functional>
#include <vector>

namespace vts {
namespace {

// A null date column gives no time at all, so a terminal that was never run shows no date instead
// of a default one.
std::optional<TFechaHora> FechaOpcional(const TValor& v) {
    if (v.EsNulo()) return std::nullopt;
    return v.FechaHora();
}

// A row's status columns, read through `campo` (a cursor's or a query's).
template <typename TLeer> TFilaEstadoTerminal EstadoDeFila(const TLeer& campo) {
    TFilaEstadoTerminal e;
    e.id = static_cast<int32_t>(campo(col::kId).Entero());
    e.codigo = campo(col::kCodTerminalVelTiempo).Texto();
    e.descripcion = campo(col::kDescripcion).Texto();
    e.activo = Bandera(campo(col::kActivo));
    e.ultimaDescarga = FechaOpcional(campo(col::kFechaHoraUltimaDescarga));
    e.marcajesUltimaDescarga = static_cast<int32_t>(campo(col::kNumMarcajesUltimaDescarga).Entero());
    e.errorUltimaDescarga = campo(col::kMensajeErrorUltimaDescarga).Texto();
    e.ultimoEnvio = FechaOpcional(campo(col::kFechaHoraUltimoEnvio));
    e.marcajesUltimoEnvio = static_cast<int32_t>(campo(col::kNumMarcajesUltimoEnvio).Entero());
    e.errorUltimoEnvio = campo(col::kMensajeErrorUltimoEnvio).Texto();
    return e;
}

// AsignarDatoTerminal and AnchoDatoTerminal both name their column through this, so a write and
// the width check for it always use the same column.
const char* ColumnaDato(EDatoTerminal dato) {
    switch (dato) {
    case EDatoTerminal::TipoTerminal:
        return col::kTipoTerminal;
    case EDatoTerminal::IdTerminal:
        return col::kIdTerminal;
    case EDatoTerminal::TipoConexion:
        return col::kTipoConexion;
    case EDatoTerminal::DireccionConexion:
        return col::kDireccionConexion;
    }
    // Only a value outside the four enumerators gets here.
    throw std::logic_error("unknown terminal value");
}

// An empty text gives a null value only when asked: the download's error (true) clears its column
// to null, while the send's error (false) stores an empty text. Any other text is cut to
// kAnchoMensajeTerminal.
TValor TextoMensaje(const std::string& texto, bool nuloSiVacio) {
    if (texto.empty() && nuloSiVacio) return {};
    return TValor(utf8::Cortar(texto, kAnchoMensajeTerminal));
}

// "update TERMINALES set A = ?, B = ? where ID = ?" over the named columns.
std::string Actualizacion(const std::vector<const char*>& columnas) {
    // The placeholders follow the order of the columns, and the ID's comes last. That is why
    // Actualizar appends the ID's type and value at the end.
    std::string sql = std::string("update ") + tabla::kTerminales + " set ";
    for (std::size_t i = 0; i < columnas.size(); ++i)
        sql += std::string(i ? ", " : "") + columnas[i] + " = ?";
    return sql + " where " + col::kId + " = ?";
}

// Runs the update (once more after a conflict with another writer; a row that is gone is left
// alone).
void Actualizar(TdmPrincipal& dm, int32_t id, const std::vector<const char*>& columnas,
                std::vector<ETipoCampo> tipos, TFila valores) {
    // tipos and valores are taken by value, so appending the ID here leaves the caller's lists
    // untouched.
    tipos.push_back(ETipoCampo::Entero);
    valores.emplace_back(id);
    TSentencia& s = dm.Preparada(Actualizacion(columnas), std::move(tipos));
    try {
        dm.EscribirConReintento([&] { s.Ejecutar(valores); });
    } catch (const TErrorBD& e) {
        // A conflict that the retry could not get past becomes TErrorConflictoTerminal, with the
        // engine's text as its cause; any other TErrorBD is rethrown as it was.
        if (EsConflictoActualizacion(e.what())) throw TErrorConflictoTerminal(id, e.what());
        throw;
    }
}

} // namespace

// what() is always the operator's fixed message; the engine's text stays in causa_.
TErrorConflictoTerminal::TErrorConflictoTerminal(int32_t id, std::string causa)
    : std::runtime_error(kConflictoFilaTerminal), id_(id), causa_(std::move(causa)) {}

void GuardarEstadoDescarga(TdmPrincipal& dm, int32_t id, const std::optional<TFechaHora>& inicio,
                           int32_t marcajes, const std::string& error) {
    std::vector<const char*> columnas{col::kNumMarcajesUltimaDescarga, col::kMensajeErrorUltimaDescarga};
    std::vector<ETipoCampo> tipos{ETipoCampo::Entero, ETipoCampo::Texto};
    TFila valores{TValor(marcajes), TextoMensaje(error, true)};
    // The time goes first in columns, types and values alike, so the three lists stay aligned.
    // Without a time, the update sets only the count and the error, and the stored attempt time is
    // kept.
    if (inicio) {
        columnas.insert(columnas.begin(), col::kFechaHoraUltimaDescarga);
        tipos.insert(tipos.begin(), ETipoCampo::FechaHora);
        valores.insert(valores.begin(), TValor(*inicio));
    }
    Actualizar(dm, id, columnas, std::move(tipos), std::move(valores));
}

// Writes only the attempt time, leaving the count and error of the last download as they were.
void GuardarFechaDescarga(TdmPrincipal& dm, int32_t id, const TFechaHora& inicio) {
    Actualizar(dm, id, {col::kFechaHoraUltimaDescarga}, {ETipoCampo::FechaHora}, {TValor(inicio)});
}

void GuardarEstadoEnvio(TdmPrincipal& dm, int32_t id, const TFechaHora& fecha, int32_t enviados,
                        const std::string& error) {
    Actualizar(dm, id,
               {col::kFechaHoraUltimoEnvio, col::kNumMarcajesUltimoEnvio, col::kMensajeErrorUltimoEnvio},
               {ETipoCampo::FechaHora, ETipoCampo::Entero, ETipoCampo::Texto},
               {TValor(fecha), TValor(enviados), TextoMensaje(error, false)});
}

// Gives none when the cursor has no row, or when the row's ID is still null.
std::optional<int32_t> IdTerminalActual(const TTablaCursor& tb) {
    if (!tb.Activo()) return std::nullopt;
    const TValor& id = tb.Campo(col::kId);
    if (id.EsNulo()) return std::nullopt;
    return static_cast<int32_t>(id.Entero());
}

TConfiguracionTerminal LeerConfiguracionFila(const TTablaCursor& tb) {
    TConfiguracionTerminal t;
    // With no row this returns the defaults: id 0, every text empty and activo false.
    if (!tb.Activo()) return t;
    t.id = static_cast<int32_t>(tb.Campo(col::kId).Entero());
    t.codigo = tb.Campo(col::kCodTerminalVelTiempo).Texto();
    t.descripcion = tb.Campo(col::kDescripcion).Texto();
    t.activo = TerminalActivo(tb);
    t.tipoTerminal = tb.Campo(col::kTipoTerminal).Texto();
    t.idTerminal = tb.Campo(col::kIdTerminal).Texto();
    t.tipoConexion = tb.Campo(col::kTipoConexion).Texto();
    t.direccionConexion = tb.Campo(col::kDireccionConexion).Texto();
    return t;
}

std::vector<TValorNombrado> ValoresConfiguracionFila(const TTablaCursor& tb) {
    std::vector<TValorNombrado> valores;
    // This list fixes both the names and the order of the listing. The values are passed on as the
    // cursor holds them, so a null stays null.
    for (const char* c : {col::kId, col::kCodTerminalVelTiempo, col::kDescripcion, col::kActivo,
                          col::kTipoTerminal, col::kIdTerminal, col::kTipoConexion, col::kDireccionConexion})
        valores.push_back({c, tb.Campo(c)});
    return valores;
}

void AsignarDatoTerminal(TTablaCursor& tb, EDatoTerminal dato, const std::string& valor) {
    // An empty text is written as null rather than as an empty string.
    tb.Asignar(ColumnaDato(dato), valor.empty() ? TValor() : TValor(valor));
}

void AsignarActivoTerminal(TTablaCursor& tb, bool activo) {
    tb.Asignar(col::kActivo, ValorBandera(activo));
}

std::size_t AnchoDatoTerminal(const TTablaCursor& tb, EDatoTerminal dato) {
    return tb.Ancho(ColumnaDato(dato));
}

// Only "IP" and "COM" require an address. For example, a "USB" terminal with no address passes and
// gets nullptr.
const char* PrimerDatoQueFaltaTerminal(const TConfiguracionTerminal& t) {
    if (t.tipoTerminal.empty()) return "Debe indicar el tipo de terminal";
    if (t.idTerminal.empty()) return "Debe indicar el Id del Terminal";
    if (t.tipoConexion.empty()) return "Debe indicar el tipo de conexión";
    if (t.tipoConexion == kConexionIP && t.direccionConexion.empty()) return "Debe indicar la IP";
    if (t.tipoConexion == kConexionCOM && t.direccionConexion.empty()) return "Debe indicar el puerto COM";
    return nullptr;
}

const char* PrimerDatoQueFaltaTerminal(const TTablaCursor& tb) {
    return PrimerDatoQueFaltaTerminal(LeerConfiguracionFila(tb));
}

// A connection type of "ip" passes PrimerDatoQueFaltaTerminal, since no address is then required.
// It still fails here, because the comparison is exact.
bool TerminalConfigurado(const TTablaCursor& tb) {
    const TConfiguracionTerminal t = LeerConfiguracionFila(tb);
    return PrimerDatoQueFaltaTerminal(t) == nullptr &&
           (t.tipoConexion == kConexionIP || t.tipoConexion == kConexionCOM ||
            t.tipoConexion == kConexionUSB);
}

std::vector<TTipoTerminal> LeerTiposTerminal(TdmPrincipal& dm) {
    // A query of its own: the data module's cursor over the types keeps its place.
    std::vector<TTipoTerminal> tipos;
    TConsulta q(dm);
    q.SQL(std::string("select ") + col::kCodigo + ", " + col::kNombre + " from " + tabla::kTiposTerminales +
          " order by " + col::kCodigo);
    for (q.Abrir(); !q.Eof(); q.Siguiente())
        tipos.push_back({q.Campo(col::kCodigo).Texto(), q.Campo(col::kNombre).Texto()});
    q.Cerrar();
    return tipos;
}

TAltasTerminales AnadirTerminalesServicio(TdmPrincipal& dm, const std::vector<TTerminalServicio>& lista,
                                          const std::string& tipoTerminal) {
    // A width of 0 means no limit is known, so the lambda keeps such a text whole.
    const TTablaCursor& tb = dm.tbTerminales;
    const std::size_t anchoCodigo = tb.Ancho(col::kCodTerminalVelTiempo);
    const std::size_t anchoNombre = tb.Ancho(col::kDescripcion);
    auto cortar = [](const std::string& texto, std::size_t ancho) {
        return ancho > 0 ? utf8::Cortar(texto, ancho) : texto;
    };
    // Both statements are prepared once, before the loop, and reused for every listed terminal.
    TSentencia anadir(dm,
                      std::string("insert into ") + tabla::kTerminales + " (" + col::kId + ", " +
                          col::kTipoTerminal + ", " + col::kActivo + ", " + col::kDescripcion + ", " +
                          col::kCodTerminalVelTiempo + ", " + col::kIdTerminal +
                          ") values (?, ?, ?, ?, ?, ?)",
                      {ETipoCampo::Entero, ETipoCampo::Texto, ETipoCampo::Texto, ETipoCampo::Texto,
                       ETipoCampo::Texto, ETipoCampo::Texto});
    TSentencia existe(dm,
                      std::string("select count(*) from ") + tabla::kTerminales + " where " +
                          col::kCodTerminalVelTiempo + " = ?",
                      {ETipoCampo::Texto});
    TAltasTerminales r;
    // Confirmar is reached only after every look-up and insert has succeeded.
    TTransaccion unidad(dm);
    for (const TTerminalServicio& t : lista) {
        // The code is stored cut to its column; looking it up cut too keeps a second import from
        // adding an over-long code again (and a code listed twice is added once).
        const std::string codigo = cortar(t.codigo, anchoCodigo);
        if (existe.Escalar({TValor(codigo)}) != 0) {
            ++r.existentes;
            continue;
        }
        // An ID is drawn only for a code that was not found, one per new row.
        const int32_t id = dm.SiguienteId(generador::kTerminales, 1);
        // A new row is inactive, holds "0" as the terminal's number and has no connection type or
        // address; the caller must complete it before it can be activated.
        anadir.Ejecutar({TValor(id), TValor(tipoTerminal), ValorBandera(false),
                         TValor(cortar(t.nombre, anchoNombre)), TValor(codigo), TValor("0")});
        ++r.nuevos;
        // ultimoId stays 0 when every listed code already existed.
        r.ultimoId = id;
    }
    unidad.Confirmar();
    return r;
}

std::string PrefijoAjustesTerminal(int32_t id) {
    // For example, id 7 gives "TERMINAL_7_". The trailing underscore stops terminal 7's prefix
    // from also matching "TERMINAL_70_".
    return "TERMINAL_" + std::to_string(id) + "_";
}

void BorrarTerminal(TdmPrincipal& dm, int32_t id) {
    TSentencia borrarFila(dm,
                          std::string("delete from ") + tabla::kTerminales + " where " + col::kId + " = ?",
                          {ETipoCampo::Entero});
    // "starting with" matches on the prefix, so every setting of this terminal goes, and no other
    // terminal's.
    TSentencia borrarAjustes(dm,
                             std::string("delete from ") + tabla::kConfiguracion + " where " + col::kCodigo +
                                 " starting with ?",
                             {ETipoCampo::Texto});
    // A later terminal never takes this ID again, so nothing would ever read these settings; the
    // password among them must not outlive its terminal.
    TTransaccion unidad(dm);
    // Only TERMINALES and the configuration table are touched, so the terminal's punches remain.
    borrarFila.Ejecutar({TValor(id)});
    borrarAjustes.Ejecutar({TValor(PrefijoAjustesTerminal(id))});
    unidad.Confirmar();
}

TFilaEstadoTerminal LeerEstadoFila(const TTablaCursor& tb) {
    // The lambda returns a reference to the cursor's own value, so no value is copied before
    // EstadoDeFila converts it.
    return EstadoDeFila([&tb](const char* c) -> const TValor& { return tb.Campo(c); });
}

std::vector<TFilaEstadoTerminal> LeerEstadoTerminales(TdmPrincipal& dm) {
    std::vector<TFilaEstadoTerminal> filas;
    TConsulta q(dm);
    // "select *" brings every column that EstadoDeFila reads; the rows come ordered by ID.
    q.SQL(std::string("select * from ") + tabla::kTerminales + " order by " + col::kId);
    for (q.Abrir(); !q.Eof(); q.Siguiente())
        filas.push_back(EstadoDeFila([&q](const char* c) -> const TValor& { return q.Campo(c); }));
    q.Cerrar();
    return filas;
}

} // namespace vts
