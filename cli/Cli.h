#pragma once
// The command-line front end's shared pieces: the command table, the start-up context and the
// console implementation of the operator seam.
#include "AjustesImplementador.h"
#include "Arranque.h"
#include "BloqueoEjecuciones.h"
#include "DModPrincipal.h"
#include "Interaccion.h"
#include "TextoCli.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vts {
struct TEstadoTerminal;
}

namespace vts::cli {

// Exit statuses of every command.
inline constexpr int kOk = 0;
inline constexpr int kFallo = 1;
inline constexpr int kUso = 2;

struct TErrorUso : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Messages on stdout, errors on stderr, questions answered on the terminal (No without one).
class TInteraccionConsola : public TInteraccion {
  public:
    explicit TInteraccionConsola(bool siATodo = false) : siATodo_(siATodo) {}
    void Mensaje(const std::string& texto) override;
    void MensajeError(const std::string& texto) override;
    bool Pregunta(const std::string& texto) override;
    void ResponderSiATodo(bool si) { siATodo_ = si; }

  private:
    bool siATodo_;
};

// The operator seam of a command whose messages are failures (stderr); questions go to the console
// unless the command line already answered them.
class TInteraccionComando : public TInteraccion {
  public:
    TInteraccionComando(TInteraccionConsola& consola, bool sinPreguntas)
        : consola_(consola), sinPreguntas_(sinPreguntas) {}
    void Mensaje(const std::string& t) override { consola_.MensajeError(t); }
    void MensajeError(const std::string& t) override { consola_.MensajeError(t); }
    bool Pregunta(const std::string& t) override { return !sinPreguntas_ && consola_.Pregunta(t); }

  private:
    TInteraccionConsola& consola_;
    bool sinPreguntas_;
};

// A command's arguments as the command line gave them, already checked against the command's
// declaration (see Comando); filled by the parser.
class TArgumentos {
  public:
    const std::vector<std::string>& Posicionales() const { return posicionales_; }
    std::string Posicional(std::size_t i, const char* nombre) const; // TErrorUso when missing
    std::optional<std::string> Opcion(const std::string& nombre) const;
    bool Bandera(const std::string& nombre) const { return banderas_.count(nombre) != 0; }

    void AnadirPosicional(std::string valor) { posicionales_.push_back(std::move(valor)); }
    void FijarOpcion(const std::string& nombre, std::string valor) { opciones_[nombre] = std::move(valor); }
    void FijarBandera(const std::string& nombre) { banderas_[nombre] = true; }

  private:
    std::vector<std::string> posicionales_;
    std::map<std::string, std::string> opciones_;
    std::map<std::string, bool> banderas_;
};

// The rule a value must keep: empty when `valor` is accepted, else the refusal, naming the option
// or argument and the accepted form.
using TComprobacion = std::function<std::string(const std::string& valor)>;

// A positional argument of a command ("ID").
struct TArgumentoOrden {
    std::string nombre;
    std::string ayuda; // one sentence
    bool opcional = false;
    TComprobacion comprobar = {};
    // The last argument may take every remaining word, those after "--" too (which may start
    // with a dash).
    bool resto = false;
};

// An option of a command: "--nombre VALOR", or a flag when `valor` is empty. Given twice, the
// last value counts.
struct TOpcionOrden {
    std::string nombre; // without the dashes: "id-terminal"
    std::string valor;  // how the help writes the value: "N", "S|N"
    std::string ayuda;  // one sentence
    TComprobacion comprobar = {};
};

// The usual rules, each refusal naming `opcion` ("--activo") and the accepted form.
// One of `admitidos` (or empty, when `vacio` is true).
TComprobacion UnoDe(const std::string& opcion, std::vector<std::string> admitidos, bool vacio = false);
// A decimal integer from `minimo` to `maximo`, digits only (a minus sign where `minimo` < 0).
TComprobacion EnteroEntre(const std::string& opcion, int64_t minimo, int64_t maximo);
// A date AAAA-MM-DD.
TComprobacion Fecha(const std::string& opcion);
// Exactly "-": a secret is read from standard input, never taken from the command line.
TComprobacion SoloEntradaEstandar(const std::string& opcion, const std::string& explicacion);

// What every command may need; the store is opened on first use, by the program's start-up rules.
class TContexto {
  public:
    TContexto(std::string rutaBaseDatos);
    ~TContexto();
    TInteraccionConsola ui;
    TdmPrincipal dm;
    TAjustesImplementador ajustes;
    TValoresProceso valores;
    // Runs the start-up (database beside the executable, or --database); false after its message.
    bool Iniciar();
    const std::string& RutaBaseDatos() const { return rutaBaseDatos_; }

  private:
    std::string rutaBaseDatos_;
    bool iniciado_ = false;
};

// SIGINT (and the other signals given) are blocked while this lives and polled with Pulsada().
// They are not handled: the database library installs its own handlers, which shut its engine
// down, and replacing them left the store's close spinning. Blocking before the store is opened
// makes every thread the library starts inherit the block, so a signal waits here until polled.
// Once one has arrived the block stays until the process ends, so a second one changes nothing.
class TSenalesBloqueadas {
  public:
    explicit TSenalesBloqueadas(std::initializer_list<int> senales);
    ~TSenalesBloqueadas();
    TSenalesBloqueadas(const TSenalesBloqueadas&) = delete;
    TSenalesBloqueadas& operator=(const TSenalesBloqueadas&) = delete;
    bool Pulsada();
    // Waits at most `ms` milliseconds for one of the signals; Pulsada() afterwards.
    bool Esperar(int ms);

  private:
    sigset_t senales_{}, anterior_{};
    bool pulsada_ = false;
};

// Takes the store's run lock (see BloqueoEjecuciones.h), saying on stderr first that it waits
// when another process holds it. `abandonar` as in TBloqueoEjecuciones::Esperar.
bool TomarBloqueoEjecuciones(TBloqueoEjecuciones& bloqueo, const std::function<bool()>& abandonar = {});

struct TComando {
    std::string nombre;  // "settings get"
    std::string resumen; // one line in the program's help
    std::string ayuda;   // the paragraph of the command's help
    std::vector<TArgumentoOrden> argumentos;
    std::vector<TOpcionOrden> opciones;
    std::function<int(TContexto&, const TArgumentos&)> ejecutar;
};

using TTablaComandos = std::vector<TComando>;

// One registration function per area; each lives in its own Comandos*.cpp.
void RegistrarComandosAlmacen(TTablaComandos& tabla);
void RegistrarComandosTerminal(TTablaComandos& tabla);
void RegistrarComandosConfiguracionTerminal(TTablaComandos& tabla); // called by the one above
void RegistrarComandosServicio(TTablaComandos& tabla);
void RegistrarComandosSincronizacion(TTablaComandos& tabla);
void RegistrarComandosEstado(TTablaComandos& tabla);
void RegistrarComandoSql(TTablaComandos& tabla);       // cli/ComandoSql.cpp
void RegistrarComandoUsuarioBD(TTablaComandos& tabla); // cli/ComandoUsuarioBD.cpp
void RegistrarComandosCopias(TTablaComandos& tabla);   // cli/ComandosCopias.cpp

// The ID argument of the commands on one terminal.
TArgumentoOrden ArgumentoTerminal();

// Stands the terminal cursor on the row whose ID is `texto`; false, with the message on stderr,
// when there is none.
bool IrATerminal(TContexto& ctx, const std::string& texto);
// Starts the store and stands the terminal cursor on the row whose ID is `texto` (its ID in `id`).
bool PrepararTerminal(TContexto& ctx, const std::string& texto, int32_t& id);

// The terminal table (all rows, or one), as text columns or as a JSON array.
void ImprimirTerminales(TContexto& ctx, bool json, std::optional<int32_t> soloId = std::nullopt);

// The status report as JSON, and the status file the daemon rewrites after every run (beside the
// store), readable without opening the store.
std::string JsonEstado(const std::vector<TEstadoTerminal>& estados);
// One terminal's fields of that report, without braces (also in `terminals --json`).
std::string CamposJsonEstado(const TEstadoTerminal& estado);
void EscribirFicheroEstado(TContexto& ctx, const std::filesystem::path& fichero);
inline constexpr const char* kNombreFicheroEstado = "veltiemposync-estado.json";

// Output helpers.
std::string Json(const std::string& texto); // a JSON string literal
void ImprimirTabla(const std::vector<std::string>& cabecera,
                   const std::vector<std::vector<std::string>>& filas);

} // namespace vts::cli
