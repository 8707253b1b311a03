#pragma once
// The data module: owns the database connection and the objects through which every subsystem
// reaches the data. One instance for the whole run.
#include "Consulta.h"
#include "ProteccionSecretos.h"
#include "Sentencia.h"
#include "TablaCursor.h"

#include <functional>
#include <memory>
#include <string>

namespace soci {
class session;
}

namespace vts {

struct TParametrosConexion {
    std::string rutaBaseDatos; // full path of the database file
    std::string usuario = "SYSDBA";
    std::string clave;
};

class TdmPrincipal {
    // Declared first so that it outlives every query and cursor below.
    std::unique_ptr<soci::session> sesion_;
    int cursoresAbiertos_ = 0;

public:
    TdmPrincipal();
    ~TdmPrincipal();
    TdmPrincipal(const TdmPrincipal&) = delete;
    TdmPrincipal& operator=(const TdmPrincipal&) = delete;

    // Throws ErrorBD with the engine's text on any failure.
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

    // Runs `trabajo` so that its statements commit together or not at all (a savepoint inside the
    // connection's transaction; the rest of the program is not affected).
    void EnUnaTransaccion(const std::function<void()>& trabajo);

    int32_t ContarRegistros(const std::string& sentencia);
    int32_t ValorEnteroConsulta(TConsulta& consulta, const std::string& sentencia);
    int32_t SiguienteId(const std::string& generador, int32_t incremento);

    // The shared objects of the data module.
    TConsulta QOperacion{*this};
    TConsulta qOperacionesTerminal{*this};
    TConsulta qMarcajes{*this};
    TTablaCursor tbTerminales{*this, "TERMINALES", "ID"};
    TTablaCursor tbTiposTerminales{*this, "TIPOS_TERMINALES", "CODIGO"};
    TTablaCursor tbMarcajes{*this, "MARCAJES", "ID", true};

    // For the data layer's own classes.
    soci::session& Sesion();
    // Every statement that writes commits at once through this. While a query streams rows the
    // commit keeps the transaction's context, so open result sets stay valid; otherwise it is a full
    // commit. Inside a write group the commit waits for the end of the group.
    void ConfirmarEscritura();
    void CursorAbierto(int delta) { cursoresAbiertos_ += delta; }

    // Groups the writes of one unit of work (a chunk of downloaded records) into one commit, made
    // when the group ends, also when it ends by a failure: what was written stays written.
    class TGrupoEscritura {
    public:
        explicit TGrupoEscritura(TdmPrincipal& dm) : dm_(dm) { ++dm_.grupos_; }
        ~TGrupoEscritura();
        TGrupoEscritura(const TGrupoEscritura&) = delete;
        TGrupoEscritura& operator=(const TGrupoEscritura&) = delete;
        // Ends the group here. The outermost group commits at once and throws ErrorBD when the
        // commit fails, where the destructor can only leave the failure to the next statement.
        void Terminar();

    private:
        TdmPrincipal& dm_;
        bool activo_ = true;
    };

private:
    void Confirmar();
    TProteccionSecretos protector_;
    int grupos_ = 0;
    bool pendiente_ = false;
};

} // namespace vts
