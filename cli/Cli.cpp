/*
 * The console side of the command-line front end: the operator seam on stdout, stderr and the
 * terminal, lookups into parsed arguments, and the value checks commands attach to options, each
 * returning an empty string to accept or a refusal naming the option and form. It also blocks
 * signals to be polled later, waits for the run lock, starts the store once through
 * TContexto::Iniciar, and finds terminals. PrepararTerminal calls Iniciar before touching the
 * terminal cursor, and the output helpers write JSON strings and aligned tables.
 */
#include "Cli.h"
#include "FechaHora.h"

#include "CamposEstado.h"
#include "TextoUtf8.h"

#include "ConexionTerminal.h"
#include "MotorEmbebido.h"
#include "ProteccionSecretos.h"
#include "RepositorioTerminales.h"
#include "Textos.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace vts::cli {

void TInteraccionConsola::Mensaje(const std::string& texto) {
    std::cout << texto << std::endl;
}

void TInteraccionConsola::MensajeError(const std::string& texto) {
    std::cerr << texto << std::endl;
}

bool TInteraccionConsola::Pregunta(const std::string& t) {
    if (siATodo_) {
        std::cout << t << " " << TCli::Tr("[s/N] s") << std::endl;
        return true;
    }
    // Without a terminal the answer is no, and it is printed so the output shows what was assumed;
    // end of input on a terminal is also a no.
    if (!isatty(STDIN_FILENO)) {
        std::cout << t << " " << TCli::Tr("[s/N] (sin terminal: no)") << std::endl;
        return false;
    }
    std::cout << t << " " << TCli::Tr("[s/N]") << " " << std::flush;
    std::string linea;
    if (!std::getline(std::cin, linea)) return false;
    return linea == "s" || linea == "S" || linea == "si" || linea == "sí" || linea == "y" || linea == "yes";
}

std::string TArgumentos::Posicional(std::size_t i, const char* nombre) const {
    if (i >= posicionales_.size()) throw TErrorUso(TCli::Tr("falta %1", nombre));
    return posicionales_[i];
}

std::optional<std::string> TArgumentos::Opcion(const std::string& nombre) const {
    auto it = opciones_.find(nombre);
    if (it == opciones_.end()) return std::nullopt;
    return it->second;
}

namespace {

// "a", "a o b", "a, b o c".
std::string Lista(const std::vector<std::string>& valores) {
    // Example {"a","b","c"}: i=0 gives "a", i=1 gives "a, b", and the last joins with the
    // translated "o" for "a, b o c"; an empty list gives "".
    std::string lista;
    for (std::size_t i = 0; i < valores.size(); ++i) {
        if (i == 0)
            lista = valores[i];
        else if (i + 1 < valores.size())
            lista += ", " + valores[i];
        else
            lista = TCli::Tr("%1 o %2", lista, valores[i]);
    }
    return lista;
}

std::string Rechazo(const std::string& opcion, const std::string& forma, const std::string& valor) {
    return TCli::Tr("%1 admite %2, no '%3'", opcion, forma, valor);
}

} // namespace

TComprobacion UnoDe(const std::string& opcion, std::vector<std::string> admitidos, bool vacio) {
    return [opcion, admitidos = std::move(admitidos), vacio](const std::string& v) {
        // With `vacio` the empty text is accepted before the list is searched.
        if ((vacio && v.empty()) || std::find(admitidos.begin(), admitidos.end(), v) != admitidos.end())
            return std::string();
        return Rechazo(opcion, Lista(admitidos), v);
    };
}

TComprobacion EnteroEntre(const std::string& opcion, int64_t minimo, int64_t maximo) {
    return [=](const std::string& v) {
        int64_t n = 0;
        // The minus sign is skipped for the digit check only when negatives are allowed, so "-5"
        // against a range from 0 fails that check.
        const char* inicio = v.data() + (minimo < 0 && !v.empty() && v.front() == '-' ? 1 : 0);
        // At least one digit is required, so "", "-", "+1" and " 1" are refused.
        const bool digitos =
            inicio != v.data() + v.size() &&
            std::all_of(inicio, v.data() + v.size(), [](char c) { return c >= '0' && c <= '9'; });
        // from_chars parses the whole text, sign included; an overflow such as
        // "99999999999999999999" sets ec, and fin catches trailing text.
        const auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (digitos && ec == std::errc() && fin == v.data() + v.size() && n >= minimo && n <= maximo)
            return std::string();
        return Rechazo(opcion, TCli::Tr("un número entero de %1 a %2", minimo, maximo), v);
    };
}

TComprobacion Fecha(const std::string& opcion) {
    return [opcion](const std::string& v) {
        TFechaHora d;
        // The length check keeps out any text longer than a bare date, whatever LeerFechaHoraISO
        // would read.
        if (v.size() == 10 && LeerFechaHoraISO(v, d)) return std::string();
        return Rechazo(opcion, TCli::Tr("AAAA-MM-DD"), v);
    };
}

TComprobacion SoloEntradaEstandar(const std::string& opcion, const std::string& explicacion) {
    return [opcion, explicacion](const std::string& v) {
        return v == "-" ? std::string() : TCli::Tr("%1 admite '-' y %2", opcion, explicacion);
    };
}

TSenalesBloqueadas::TSenalesBloqueadas(std::initializer_list<int> senales) {
    sigemptyset(&senales_);
    for (int s : senales)
        sigaddset(&senales_, s);
    // The block applies to the calling thread; the previous mask is kept in anterior_ for the
    // destructor.
    pthread_sigmask(SIG_BLOCK, &senales_, &anterior_);
}

TSenalesBloqueadas::~TSenalesBloqueadas() {
    // The old mask comes back only when no signal was taken.
    if (!pulsada_) pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
}

bool TSenalesBloqueadas::Pulsada() {
    // A zero timeout makes sigtimedwait a poll that never blocks; it returns the signal number, so
    // >0 means one arrived. Once true, no further wait is made.
    const timespec ahora{};
    if (!pulsada_) pulsada_ = sigtimedwait(&senales_, nullptr, &ahora) > 0;
    return pulsada_;
}

bool TSenalesBloqueadas::Esperar(int ms) {
    // Example: 1500 ms becomes 1 s and 500000000 ns.
    const timespec espera{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    if (!pulsada_) pulsada_ = sigtimedwait(&senales_, nullptr, &espera) > 0;
    return pulsada_;
}

bool TomarBloqueoEjecuciones(TBloqueoEjecuciones& bloqueo, const std::function<bool()>& abandonar) {
    // Trying first means the waiting message appears only when another process really holds the
    // lock.
    if (bloqueo.Intentar()) return true;
    std::cerr << TCli::Tr("Hay una sincronización en curso en otro proceso; se espera a que termine.")
              << std::endl;
    return bloqueo.Esperar(abandonar);
}

TContexto::TContexto(std::string rutaBaseDatos) : rutaBaseDatos_(std::move(rutaBaseDatos)) {}

TContexto::~TContexto() {
    // The store is disconnected when the context ends, after every command.
    dm.Desconectar();
}

bool TContexto::Iniciar() {
    // Only a successful start is remembered; after a failure the next call runs the whole start-up
    // again.
    if (iniciado_) return true;
    // The settings are read with the store's protector.
    ajustes = TAjustesImplementador::Leer(TAjustesImplementador::RutaPorDefecto(), dm.Protector());
    // Start-up messages are failures of the command: they go to stderr.
    class TErroresAStderr : public TInteraccionConsola {
        // A local seam turns every start-up message into an error line on stderr.
        void Mensaje(const std::string& t) override { MensajeError(t); }
    } ui;
    // The status fields are installed only while the terminal table is not yet active.
    if (!dm.tbTerminales.Activo()) InstalarCamposEstado(dm, LocaleOperador());
    iniciado_ = TArranque::Iniciar(dm, ui, ajustes, valores, rutaBaseDatos_).Correcto();
    if (iniciado_) {
        ConfigurarDriver(ajustes);
    } else if (!valores.RutaBaseDatos.empty() && !EsAlmacenRemoto(valores.RutaBaseDatos) &&
               !std::filesystem::exists(valores.RutaBaseDatos)) {
        // The hint appears only for a local store whose file is missing, and it repeats --database
        // when one was given.
        ui.MensajeError(TCli::Tr("Ruta buscada: %1\nPara crearla: %2", valores.RutaBaseDatos,
                                 "veltiemposync-cli" +
                                     (rutaBaseDatos_.empty() ? "" : " --database " + rutaBaseDatos_) +
                                     " init-db"));
    }
    return iniciado_;
}

TArgumentoOrden ArgumentoTerminal() {
    // The ID is required and must be 0 to INT32_MAX.
    return {"ID", TCli::Tr("El terminal: su ID en la tabla de terminales."), false,
            EnteroEntre("ID", 0, INT32_MAX)};
}

bool IrATerminal(TContexto& ctx, const std::string& texto) {
    char* fin = nullptr;
    // Empty text or trailing characters after the number are refused, as is an ID that Localizar
    // cannot find.
    const long id = std::strtol(texto.c_str(), &fin, 10);
    if (texto.empty() || *fin != '\0' || !ctx.dm.tbTerminales.Localizar(id)) {
        ctx.ui.MensajeError(std::string(textos::kDebeSeleccionarTerminal) + ": " +
                            TCli::Tr("no existe el terminal %1", texto));
        return false;
    }
    return true;
}

bool PrepararTerminal(TContexto& ctx, const std::string& texto, int32_t& id) {
    if (!ctx.Iniciar() || !IrATerminal(ctx, texto)) return false;
    // Once the cursor stands on the row, a missing ID reads as 0.
    id = IdTerminalActual(ctx.dm.tbTerminales).value_or(0);
    return true;
}

std::string Json(const std::string& texto) {
    std::string r = "\"";
    // Bytes are read as unsigned, so UTF-8 bytes of 0x80 and above are copied unchanged.
    for (unsigned char c : texto) {
        switch (c) {
        case '"':
            r += "\\\"";
            break;
        case '\\':
            r += "\\\\";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\t':
            r += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                r += buf;
            } else {
                r += static_cast<char>(c);
            }
        }
    }
    return r + "\"";
}

void ImprimirTabla(const std::vector<std::string>& cabecera,
                   const std::vector<std::vector<std::string>>& filas) {
    // Widths count UTF-8 characters, and each column takes the widest of its header and its cells.
    std::vector<std::size_t> anchos(cabecera.size());
    for (std::size_t i = 0; i < cabecera.size(); ++i)
        anchos[i] = utf8::Longitud(cabecera[i]);
    for (const auto& f : filas)
        for (std::size_t i = 0; i < f.size() && i < anchos.size(); ++i)
            anchos[i] = std::max(anchos[i], utf8::Longitud(f[i]));
    auto linea = [&](const std::vector<std::string>& f) {
        std::string s;
        for (std::size_t i = 0; i < f.size(); ++i) {
            s += f[i];
            // Each cell except a row's last is padded to its column width plus two spaces; a width
            // of 5 after "ab" adds 5 spaces.
            if (i + 1 < f.size()) s += std::string(anchos[i] - utf8::Longitud(f[i]) + 2, ' ');
        }
        std::cout << s << '\n';
    };
    linea(cabecera);
    for (const auto& f : filas)
        linea(f);
    std::cout << std::flush;
}

} // namespace vts::cli
