#include "Cli.h"

#include "CamposEstado.h"
#include "TextoUtf8.h"

#include "ConexionTerminal.h"
#include "ProteccionSecretos.h"
#include "Textos.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace vts::cli {

void InteraccionConsola::Mensaje(const std::string& texto) {
    std::string t = texto;
    std::replace(t.begin(), t.end(), '\r', '\n');
    std::cout << t << std::endl;
}

void InteraccionConsola::MensajeError(const std::string& texto) {
    std::cerr << texto << std::endl;
}

bool InteraccionConsola::Pregunta(const std::string& texto) {
    std::string t = texto;
    std::replace(t.begin(), t.end(), '\r', '\n');
    if (siATodo_) {
        std::cout << t << " " << Cli::Tr("[s/N] s") << std::endl;
        return true;
    }
    if (!isatty(STDIN_FILENO)) {
        std::cout << t << " " << Cli::Tr("[s/N] (sin terminal: no)") << std::endl;
        return false;
    }
    std::cout << t << " " << Cli::Tr("[s/N]") << " " << std::flush;
    std::string linea;
    if (!std::getline(std::cin, linea)) return false;
    return linea == "s" || linea == "S" || linea == "si" || linea == "sí" || linea == "y" || linea == "yes";
}

Argumentos::Argumentos(std::vector<std::string> args, const std::vector<std::string>& conValor,
                       const std::vector<std::string>& banderas) {
    auto es = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0 || a == "--") {
            posicionales_.push_back(a);
            continue;
        }
        std::string nombre = a.substr(2), valor;
        bool conIgual = false;
        if (auto p = nombre.find('='); p != std::string::npos) {
            valor = nombre.substr(p + 1);
            nombre = nombre.substr(0, p);
            conIgual = true;
        }
        if (es(conValor, nombre)) {
            if (!conIgual) {
                if (i + 1 >= args.size()) throw ErrorUso(Cli::Tr("la opción --%1 necesita un valor", nombre));
                valor = args[++i];
            }
            opciones_[nombre] = valor;
        } else if (es(banderas, nombre) && !conIgual) {
            banderas_[nombre] = true;
        } else {
            throw ErrorUso(Cli::Tr("opción desconocida --%1", nombre));
        }
    }
}

std::string Argumentos::Posicional(std::size_t i, const char* nombre) const {
    if (i >= posicionales_.size()) throw ErrorUso(Cli::Tr("falta %1", nombre));
    return posicionales_[i];
}

std::optional<std::string> Argumentos::Opcion(const std::string& nombre) const {
    auto it = opciones_.find(nombre);
    if (it == opciones_.end()) return std::nullopt;
    return it->second;
}

TSenalesBloqueadas::TSenalesBloqueadas(std::initializer_list<int> senales) {
    sigemptyset(&senales_);
    for (int s : senales)
        sigaddset(&senales_, s);
    pthread_sigmask(SIG_BLOCK, &senales_, &anterior_);
}

TSenalesBloqueadas::~TSenalesBloqueadas() {
    if (!pulsada_) pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
}

bool TSenalesBloqueadas::Pulsada() {
    const timespec ahora{};
    if (!pulsada_) pulsada_ = sigtimedwait(&senales_, nullptr, &ahora) > 0;
    return pulsada_;
}

bool TSenalesBloqueadas::Esperar(int ms) {
    const timespec espera{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    if (!pulsada_) pulsada_ = sigtimedwait(&senales_, nullptr, &espera) > 0;
    return pulsada_;
}

bool TomarBloqueoEjecuciones(TBloqueoEjecuciones& bloqueo, const std::function<bool()>& abandonar) {
    if (bloqueo.Intentar()) return true;
    std::cerr << Cli::Tr("Hay una sincronización en curso en otro proceso; se espera a que termine.")
              << std::endl;
    return bloqueo.Esperar(abandonar);
}

Contexto::Contexto(std::string rutaBaseDatos) : rutaBaseDatos_(std::move(rutaBaseDatos)) {}

Contexto::~Contexto() {
    dm.Desconectar();
}

bool Contexto::Iniciar() {
    if (iniciado_) return true;
    ajustes = TAjustesImplementador::Leer(TAjustesImplementador::RutaPorDefecto(), dm.Protector());
    // Start-up messages are failures of the command: they go to stderr.
    class ErroresAStderr : public InteraccionConsola {
        void Mensaje(const std::string& t) override { MensajeError(t); }
    } ui;
    if (!dm.tbTerminales.Activo()) InstalarCamposEstado(dm, LocaleOperador());
    iniciado_ = TArranque::Iniciar(dm, ui, ajustes, valores, rutaBaseDatos_);
    if (iniciado_) {
        ConfigurarDriver(ajustes);
    } else if (!valores.RutaBaseDatos.empty() && !std::filesystem::exists(valores.RutaBaseDatos)) {
        ui.MensajeError(Cli::Tr("Ruta buscada: %1\nPara crearla: %2", valores.RutaBaseDatos,
                                "veltiemposync-cli" +
                                    (rutaBaseDatos_.empty() ? "" : " --database " + rutaBaseDatos_) +
                                    " init-db"));
    }
    return iniciado_;
}

bool IrATerminal(Contexto& ctx, const std::string& texto) {
    char* fin = nullptr;
    const long id = std::strtol(texto.c_str(), &fin, 10);
    if (texto.empty() || *fin != '\0' || !ctx.dm.tbTerminales.Localizar(id)) {
        ctx.ui.MensajeError(std::string(textos::kDebeSeleccionarTerminal) + ": " +
                            Cli::Tr("no existe el terminal %1", texto));
        return false;
    }
    return true;
}

bool PrepararTerminal(Contexto& ctx, const std::string& texto, int32_t& id) {
    if (!ctx.Iniciar() || !IrATerminal(ctx, texto)) return false;
    id = static_cast<int32_t>(ctx.dm.tbTerminales.Campo("ID").Entero());
    return true;
}

std::string Json(const std::string& texto) {
    std::string r = "\"";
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
