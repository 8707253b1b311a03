#include "CrearBaseDatos.h"

#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "EstadoMotor.h"
#include "General.h"
#include "MotorEmbebido.h"
#include "RutaAplicacion.h"

#include <ibase.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace vts {
namespace {

void CrearFicheroVacio(const TParametrosConexion& p) {
    std::string sql = "CREATE DATABASE " + Entrecomillar(p.rutaBaseDatos) + " USER " +
                      Entrecomillar(p.usuario) + " PASSWORD " + Entrecomillar(p.clave) +
                      " PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";
    ISC_STATUS_ARRAY estado;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(estado, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr))
        throw TErrorCreacionBD(TErrorCreacionBD::ECausa::Motor, TextoEstadoMotor(estado));
    isc_detach_database(estado, &db);

    // Forced writes: a stored punch must survive a power cut.
    // A page cache of its own, written in the header: the engine's default (2048 pages, 16 MB) makes
    // the resident memory of a long download or upload grow with the work until it is full, while
    // these 2 MB hold the hot index pages and the operating system caches the rest of the file.
    static_assert(kPaginasCache < 256 * 256);
    std::vector<char> dpb{isc_dpb_version1,
                          isc_dpb_force_write,
                          1,
                          1,
                          isc_dpb_set_page_buffers,
                          4,
                          static_cast<char>(kPaginasCache & 0xFF),
                          static_cast<char>(kPaginasCache >> 8),
                          0,
                          0};
    auto anadir = [&dpb](char etiqueta, const std::string& v) {
        dpb.push_back(etiqueta);
        dpb.push_back(static_cast<char>(v.size()));
        dpb.insert(dpb.end(), v.begin(), v.end());
    };
    anadir(isc_dpb_user_name, p.usuario);
    anadir(isc_dpb_password, p.clave);
    db = 0;
    if (isc_attach_database(estado, 0, p.rutaBaseDatos.c_str(), &db, static_cast<short>(dpb.size()),
                            dpb.data()))
        throw TErrorCreacionBD(TErrorCreacionBD::ECausa::Motor, TextoEstadoMotor(estado));
    isc_detach_database(estado, &db);
}

// The terminator a "SET TERM <t>" statement sets, or nothing for any other statement.
std::optional<std::string> TerminadorNuevo(const std::string& sentencia) {
    std::istringstream in(sentencia);
    std::string set, term, terminador, resto;
    if (!(in >> set >> term >> terminador) || in >> resto) return std::nullopt;
    if (strcasecmp(set.c_str(), "SET") != 0 || strcasecmp(term.c_str(), "TERM") != 0) return std::nullopt;
    return terminador;
}

} // namespace

std::vector<std::string> SentenciasScript(const std::string& script) {
    std::vector<std::string> res;
    std::string actual;
    std::string terminador = ";";
    auto cerrar = [&] {
        if (auto nuevo = TerminadorNuevo(actual))
            terminador = *nuevo;
        else if (actual.find_first_not_of(" \t\r\n") != std::string::npos)
            res.push_back(actual);
        actual.clear();
    };
    char comillas = 0; // the quote that opened the text or identifier being read, if any
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        const char siguiente = i + 1 < script.size() ? script[i + 1] : '\0';
        if (comillas) {
            if (c == comillas) comillas = 0; // a doubled quote closes and opens again
        } else if (c == '-' && siguiente == '-') {
            while (i < script.size() && script[i] != '\n')
                ++i;
            actual += '\n';
            continue;
        } else if (c == '/' && siguiente == '*') {
            const std::size_t fin = script.find("*/", i + 2);
            i = fin == std::string::npos ? script.size() : fin + 1;
            actual += ' ';
            continue;
        } else if (c == '\'' || c == '"') {
            comillas = c;
        } else if (script.compare(i, terminador.size(), terminador) == 0) {
            i += terminador.size() - 1;
            cerrar();
            continue;
        }
        actual += c;
    }
    cerrar();
    return res;
}

std::filesystem::path RutaScriptEsquema() {
    const std::filesystem::path dir = DirectorioEjecutable();
    for (auto candidata :
         {dir / "VelTiempoSync.sql", dir / ".." / "share" / "veltiemposync" / "VelTiempoSync.sql"})
        if (std::filesystem::exists(candidata)) return candidata;
    return dir / "VelTiempoSync.sql";
}

void CrearBaseDatos(const TParametrosConexion& p, const std::filesystem::path& script) {
    std::error_code ec;
    if (std::filesystem::exists(p.rutaBaseDatos, ec) || std::filesystem::is_symlink(p.rutaBaseDatos, ec))
        throw TErrorCreacionBD(TErrorCreacionBD::ECausa::Existe,
                               "The file " + p.rutaBaseDatos + " already exists; it is left as it is.");
    std::ifstream in(script);
    if (!in)
        throw TErrorCreacionBD(TErrorCreacionBD::ECausa::SinScript,
                               "The schema script " + script.string() + " cannot be read.");
    std::stringstream ss;
    ss << in.rdbuf();

    CrearFicheroVacio(p);
    // The engine makes it 0660 whatever the umask: the creator's umask holds, except in the shared
    // group layout (see MotorEmbebido.h).
    const std::filesystem::path ruta(p.rutaBaseDatos);
    ::chmod(p.rutaBaseDatos.c_str(), static_cast<mode_t>(ModoNuevo(ruta.parent_path(), false)));
    TdmPrincipal dm;
    try {
        dm.Conectar(p);
        for (const auto& s : SentenciasScript(ss.str()))
            EjecutarSQL(dm, s);
        dm.Desconectar();
    } catch (const std::exception& e) {
        dm.Desconectar();
        std::filesystem::remove(p.rutaBaseDatos, ec); // a half-built store is worse than none
        throw TErrorCreacionBD(TErrorCreacionBD::ECausa::Motor,
                               std::string("The schema script failed: ") + e.what());
    }
}

} // namespace vts
