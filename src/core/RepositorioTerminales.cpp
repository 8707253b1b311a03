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

TValor TextoMensaje(const std::string& texto, bool nuloSiVacio) {
    if (texto.empty() && nuloSiVacio) return {};
    return TValor(utf8::Cortar(texto, kAnchoMensajeTerminal));
}

// "update TERMINALES set A = ?, B = ? where ID = ?" over the named columns.
std::string Actualizacion(const std::vector<const char*>& columnas) {
    std::string sql = std::string("update ") + tabla::kTerminales + " set ";
    for (std::size_t i = 0; i < columnas.size(); ++i)
        sql += std::string(i ? ", " : "") + columnas[i] + " = ?";
    return sql + " where " + col::kId + " = ?";
}

// Runs the update (once more after a conflict with another writer; a row that is gone is left
// alone).
void Actualizar(TdmPrincipal& dm, int32_t id, const std::vector<const char*>& columnas,
                std::vector<ETipoCampo> tipos, TFila valores) {
    tipos.push_back(ETipoCampo::Entero);
    valores.emplace_back(id);
    TSentencia& s = dm.Preparada(Actualizacion(columnas), std::move(tipos));
    try {
        dm.EscribirConReintento([&] { s.Ejecutar(valores); });
    } catch (const TErrorBD& e) {
        if (EsConflictoActualizacion(e.what())) throw TErrorConflictoTerminal(id, e.what());
        throw;
    }
}

} // namespace

TErrorConflictoTerminal::TErrorConflictoTerminal(int32_t id, std::string causa)
    : std::runtime_error(kConflictoFilaTerminal), id_(id), causa_(std::move(causa)) {}

void GuardarEstadoDescarga(TdmPrincipal& dm, int32_t id, const std::optional<TFechaHora>& inicio,
                           int32_t marcajes, const std::string& error) {
    std::vector<const char*> columnas{col::kNumMarcajesUltimaDescarga, col::kMensajeErrorUltimaDescarga};
    std::vector<ETipoCampo> tipos{ETipoCampo::Entero, ETipoCampo::Texto};
    TFila valores{TValor(marcajes), TextoMensaje(error, true)};
    if (inicio) {
        columnas.insert(columnas.begin(), col::kFechaHoraUltimaDescarga);
        tipos.insert(tipos.begin(), ETipoCampo::FechaHora);
        valores.insert(valores.begin(), TValor(*inicio));
    }
    Actualizar(dm, id, columnas, std::move(tipos), std::move(valores));
}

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

const char* PrimerDatoQueFaltaTerminal(const TTablaCursor& tb) {
    auto vacio = [&](const char* campo) { return tb.Campo(campo).Texto().empty(); };
    const std::string conexion = tb.Campo(col::kTipoConexion).Texto();
    if (vacio(col::kTipoTerminal)) return "Debe indicar el tipo de terminal";
    if (vacio(col::kIdTerminal)) return "Debe indicar el Id del Terminal";
    if (conexion.empty()) return "Debe indicar el tipo de conexión";
    if (conexion == kConexionIP && vacio(col::kDireccionConexion)) return "Debe indicar la IP";
    if (conexion == kConexionCOM && vacio(col::kDireccionConexion)) return "Debe indicar el puerto COM";
    return nullptr;
}

bool TerminalConfigurado(const TTablaCursor& tb) {
    const std::string conexion = tb.Campo(col::kTipoConexion).Texto();
    return PrimerDatoQueFaltaTerminal(tb) == nullptr &&
           (conexion == kConexionIP || conexion == kConexionCOM || conexion == kConexionUSB);
}

TAltasTerminales AnadirTerminalesServicio(TdmPrincipal& dm, const std::vector<TTerminalServicio>& lista,
                                          const std::string& tipoTerminal) {
    const TTablaCursor& tb = dm.tbTerminales;
    const std::size_t anchoCodigo = tb.Ancho(col::kCodTerminalVelTiempo);
    const std::size_t anchoNombre = tb.Ancho(col::kDescripcion);
    auto cortar = [](const std::string& texto, std::size_t ancho) {
        return ancho > 0 ? utf8::Cortar(texto, ancho) : texto;
    };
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
    TTransaccion unidad(dm);
    for (const TTerminalServicio& t : lista) {
        // The code is stored cut to its column; looking it up cut too keeps a second import from
        // adding an over-long code again (and a code listed twice is added once).
        const std::string codigo = cortar(t.codigo, anchoCodigo);
        if (existe.Escalar({TValor(codigo)}) != 0) {
            ++r.existentes;
            continue;
        }
        const int32_t id = dm.SiguienteId(generador::kTerminales, 1);
        anadir.Ejecutar({TValor(id), TValor(tipoTerminal), ValorBandera(false),
                         TValor(cortar(t.nombre, anchoNombre)), TValor(codigo), TValor("0")});
        ++r.nuevos;
        r.ultimoId = id;
    }
    unidad.Confirmar();
    return r;
}

void BorrarTerminal(TdmPrincipal& dm, int32_t id) {
    TSentencia borrar(dm, std::string("delete from ") + tabla::kTerminales + " where " + col::kId + " = ?",
                      {ETipoCampo::Entero});
    borrar.Ejecutar({TValor(id)});
}

TFilaEstadoTerminal LeerEstadoFila(const TTablaCursor& tb) {
    return EstadoDeFila([&tb](const char* c) -> const TValor& { return tb.Campo(c); });
}

std::vector<TFilaEstadoTerminal> LeerEstadoTerminales(TdmPrincipal& dm) {
    std::vector<TFilaEstadoTerminal> filas;
    TConsulta q(dm);
    q.SQL(std::string("select * from ") + tabla::kTerminales + " order by " + col::kId);
    for (q.Abrir(); !q.Eof(); q.Siguiente())
        filas.push_back(EstadoDeFila([&q](const char* c) -> const TValor& { return q.Campo(c); }));
    q.Cerrar();
    return filas;
}

} // namespace vts
