#pragma once
// The data module: owns the database connection and the objects through which every subsystem
// reaches the data. One instance for the whole run.
#include "Consulta.h"
#include "ProteccionSecretos.h"
#include "Sentencia.h"
#include "TablaCursor.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace soci {
class session;
}

namespace vts {

// How a commit treats the queries its connection has open. A full commit ends the transaction: its
// snapshot goes (the next read sees what others committed), and with it every query still streaming
// rows. A retaining commit makes the writes durable and keeps the transaction's context, so those
// queries stay valid, but also its snapshot and the old row versions it holds back: only a caller
// that must keep a query open across its commit asks for it, at the call.
enum class EConfirmacion { Completa, ConservandoConsultas };

struct TParametrosConexion {
    std::string rutaBaseDatos; // full path of the database file
    std::string usuario = "SYSDBA";
    std::string clave;
};

class TdmPrincipal {
    // Declared first so that it outlives every query and cursor below.
    std::unique_ptr<soci::session> sesion_;

  public:
    TdmPrincipal();
    ~TdmPrincipal();
    TdmPrincipal(const TdmPrincipal&) = delete;
    TdmPrincipal& operator=(const TdmPrincipal&) = delete;

    // Throws TErrorBD with the engine's text on any failure.
    void Conectar(const TParametrosConexion& parametros);
    void Desconectar();
    bool Conectado() const;
    // True when the engine's text says another process holds the file open.
    static bool EsBloqueoDeOtroProceso(const std::string& textoError);

    // Opens the three table cursors, in start-up order.
    void AbrirTablas();

    // Protection of the credentials stored in the settings.
    const TProteccionSecretos& Protector() const { return protector_; }
    void FijarProtector(TProteccionSecretos p) { protector_ = std::move(p); }

    // Each runs on a statement of its own, so it never disturbs a query someone else has open.
    [[nodiscard]] int32_t ContarRegistros(const std::string& sentencia);
    [[nodiscard]] int32_t SiguienteId(const std::string& generador, int32_t incremento);
    // Runs `sentencia` on `consulta` (closing what it had open) and returns the first column of the
    // first row as an integer, 0 when there is none.
    [[nodiscard]] int32_t ValorEnteroConsulta(TConsulta& consulta, const std::string& sentencia);
    // The statement `sql` prepared on this connection, once: a path that runs the same statement
    // again and again, call after call, pays the engine's prepare only the first time. Kept until
    // the connection closes; a statement that fails is prepared afresh at its next use.
    [[nodiscard]] TSentencia& Preparada(const std::string& sql, std::vector<ETipoCampo> tipos);

    // The shared objects of the data module, for the windows that show them. Library code opens
    // statements of its own instead: a window's event may run while a library loop is in progress.
    TConsulta qOperacionesTerminal{*this};
    TConsulta qMarcajes{*this};
    TTablaCursor tbTerminales{*this, "TERMINALES", "ID"};
    TTablaCursor tbTiposTerminales{*this, "TIPOS_TERMINALES", "CODIGO"};

    // For the data layer's own classes.
    soci::session& Sesion();
    // Called after every statement that writes. Outside a TTransaccion the write commits at once,
    // in full unless the caller keeps a query open across it; inside one it waits for the
    // transaction's Confirmar(). With nothing written it ends the snapshot the connection reads in.
    void ConfirmarEscritura(EConfirmacion modo = EConfirmacion::Completa);
    // Runs `escribir` (one write) and, when the engine refuses it because a concurrent transaction
    // changed or holds the row, once more; outside a unit of work the retry runs on a fresh
    // snapshot, so it sees the other writer's committed row. The second refusal is thrown.
    void EscribirConReintento(const std::function<void()>& escribir);
    bool EnTransaccion() const { return profundidad_ > 0; }

  private:
    friend class TTransaccion;
    void Confirmar(EConfirmacion modo);
    void Deshacer(EConfirmacion modo);
    void Ejecutar(const std::string& sql);
    TProteccionSecretos protector_;
    int profundidad_ = 0;
    std::map<std::string, std::unique_ptr<TSentencia>> preparadas_;
};

// A unit of work whose writes become durable together, and only when Confirmar() is called. Its
// destructor rolls back whatever was not confirmed and reports it: leaving a scope early (an
// exception, a cancelled download) never commits by accident. Opened inside another transaction it
// is a savepoint of that one: its Confirmar() keeps its writes for the outer commit. The outermost
// one commits (and rolls back) in full, unless its caller keeps a query open across it and says so.
class TTransaccion {
  public:
    explicit TTransaccion(TdmPrincipal& dm, EConfirmacion modo = EConfirmacion::Completa);
    ~TTransaccion();
    TTransaccion(const TTransaccion&) = delete;
    TTransaccion& operator=(const TTransaccion&) = delete;

    // Makes the writes durable (the outermost transaction commits). Throws TErrorBD when the engine
    // refuses; the writes are then rolled back when the transaction ends.
    void Confirmar();
    // Commits what was written so far and stays open for more: for long units of work that
    // confirm in steps. Only the outermost transaction can do it.
    void ConfirmarParcial();
    bool Confirmada() const { return confirmada_; }

  private:
    TdmPrincipal& dm_;
    int nivel_;
    EConfirmacion modo_;
    bool confirmada_ = false;
};

} // namespace vts
