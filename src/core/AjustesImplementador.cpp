/*
 * Finds the configuration directory and reads and writes VelTiempoSync.ini through QSettings in
 * INI format. DirectorioConfiguracion checks its sources in a fixed order, starting with a
 * process-wide override kept in a function-local static, and RutaPorDefecto builds on it.
 * LeerSinClave fills every field but the password and falls back to the struct's member defaults
 * for missing or invalid values. Leer adds the password by opening its protected form. Guardar
 * writes every field except conectarA and then restores the owner, group and mode of a file that
 * already existed.
 */
#include "AjustesImplementador.h"

#include "Diagnostico.h"
#include "RutaAplicacion.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vts {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The default is used only when the key is missing; a key that is present is taken as written,
// even when empty.
std::string LeerTexto(QSettings& s, const char* clave, const std::string& defecto) {
    return s.value(clave, Q(defecto)).toString().toStdString();
}

// Only a value that converts to an integer greater than zero is kept, so "0", "-5" or "abc" give
// the default.
template <typename T> T LeerNumero(QSettings& s, const char* clave, T defecto) {
    bool ok = false;
    long long v = s.value(clave).toLongLong(&ok);
    return ok && v > 0 ? static_cast<T>(v) : defecto;
}

// A value outside minimo..maximo gives the default. For example, LotesEnVuelo 9 with the range
// 1..4 gives the field's default.
int LeerNumeroEntre(QSettings& s, const char* clave, int minimo, int maximo, int defecto) {
    const int v = LeerNumero(s, clave, defecto);
    return v >= minimo && v <= maximo ? v : defecto;
}

// An empty path here means FijarDirectorioConfiguracion has set no override.
std::filesystem::path& DirectorioFijado() {
    static std::filesystem::path dir;
    return dir;
}

} // namespace

std::string TAjustesImplementador::URLBaseWSPorDefecto() const {
    return "https://" + hostServicio + "/veltiempo/ws/";
}

std::filesystem::path TAjustesImplementador::DirectorioConfiguracion() {
    if (!DirectorioFijado().empty()) return DirectorioFijado();
    // An empty VELTIEMPOSYNC_CONFIG counts as unset, and a relative value is made absolute against
    // the current directory.
    if (const char* env = std::getenv("VELTIEMPOSYNC_CONFIG"); env && *env)
        return std::filesystem::absolute(env);
    const std::filesystem::path programa = DirectorioEjecutable();
    std::error_code ec;
    // Passing ec makes a path that cannot be examined count as absent instead of throwing.
    if (std::filesystem::exists(programa / "VelTiempoSync.ini", ec) ||
        std::filesystem::exists(programa / "VelTiempoSync.gdb", ec))
        return programa; // the portable layout
    const std::filesystem::path instalacion = DirectorioInstalacion(programa);
    // Even when this user may not read it: the start-up then says why.
    if (!instalacion.empty() && std::filesystem::exists(instalacion, ec)) return instalacion;
    return programa;
}

std::filesystem::path TAjustesImplementador::DirectorioInstalacion(const std::filesystem::path& programa) {
    // Only a folder named exactly bin qualifies. /opt/vts/bin gives /opt/vts/etc/veltiemposync,
    // /usr/bin gives /etc/veltiemposync, and /home/x/tools gives an empty path.
    if (programa.filename() != "bin") return {};
    const std::filesystem::path prefijo = programa.parent_path();
    const bool delSistema = prefijo == "/usr" || prefijo == "/usr/local";
    return (delSistema ? std::filesystem::path("/etc") : prefijo / "etc") / "veltiemposync";
}

bool TAjustesImplementador::EsInstalacion() {
    // The comparison is lexical, so an override equal to the executable's directory counts as no
    // installation.
    return DirectorioConfiguracion() != DirectorioEjecutable();
}

void TAjustesImplementador::FijarDirectorioConfiguracion(std::filesystem::path dir) {
    // An empty path clears the override. Any other path is made absolute now, so a later change of
    // the working directory does not move it.
    DirectorioFijado() = dir.empty() ? dir : std::filesystem::absolute(dir);
}

std::filesystem::path TAjustesImplementador::RutaPorDefecto() {
    return DirectorioConfiguracion() / "VelTiempoSync.ini";
}

TAjustesImplementador TAjustesImplementador::Leer(const std::filesystem::path& ini,
                                                  const TProteccionSecretos& protector) {
    TAjustesImplementador a = LeerSinClave(ini);
    // The file is opened a second time here only to read the password key.
    QSettings s(Q(ini.string()), QSettings::IniFormat);
    try {
        // Only TErrorFicheroClave is caught here; any other exception from Abrir reaches the
        // caller.
        a.claveBD = protector.Abrir(LeerTexto(s, "BaseDatos/Clave", ""));
    } catch (const TErrorFicheroClave& e) {
        // The connection then fails and says so; why the password could not be read is said here.
        diag::Error("ajustes", "the database password of " + ini.string() + " cannot be read: " + e.what());
        a.claveBD.clear();
    }
    return a;
}

TAjustesImplementador TAjustesImplementador::LeerSinClave(const std::filesystem::path& ini) {
    TAjustesImplementador a;
    QSettings s(Q(ini.string()), QSettings::IniFormat);
    // Each field starts at its member default and passes it as the fallback, so a missing key
    // keeps that default.
    a.usuarioBD = LeerTexto(s, "BaseDatos/Usuario", a.usuarioBD);
    a.rutaBaseDatos = LeerTexto(s, "BaseDatos/Ruta", a.rutaBaseDatos);
    a.raizMotor = LeerTexto(s, "Motor/Raiz", a.raizMotor);
    a.directorioBloqueos = LeerTexto(s, "Motor/DirectorioBloqueos", a.directorioBloqueos);
    a.hostServicio = LeerTexto(s, "ServicioWeb/Host", a.hostServicio);
    a.ficheroCAExtra = LeerTexto(s, "ServicioWeb/FicheroCAExtra", a.ficheroCAExtra);
    a.conectarA = LeerTexto(s, "ServicioWeb/ConectarA", a.conectarA);
    a.segundosConexionHTTP = LeerNumero(s, "ServicioWeb/SegundosConexion", a.segundosConexionHTTP);
    a.segundosSinProgresoHTTP = LeerNumero(s, "ServicioWeb/SegundosSinProgreso", a.segundosSinProgresoHTTP);
    a.segundosTotalesHTTP = LeerNumero(s, "ServicioWeb/SegundosTotales", a.segundosTotalesHTTP);
    a.bytesMaximosRespuestaHTTP =
        LeerNumero(s, "ServicioWeb/BytesMaximosRespuesta", a.bytesMaximosRespuestaHTTP);
    a.lotesEnVueloHTTP =
        LeerNumeroEntre(s, "ServicioWeb/LotesEnVuelo", 1, kMaximoLotesEnVueloHTTP, a.lotesEnVueloHTTP);
    // The keys COM1..COM8 fill puertosCOM[0..7], and the count follows the array's size.
    for (std::size_t i = 0; i < a.puertosCOM.size(); ++i) {
        std::string clave = "Terminales/COM" + std::to_string(i + 1);
        a.puertosCOM[i] = LeerTexto(s, clave.c_str(), a.puertosCOM[i]);
    }
    a.puertoUSB = LeerTexto(s, "Terminales/USB", a.puertoUSB);
    a.baudiosSerie = LeerNumero(s, "Terminales/Baudios", a.baudiosSerie);
    a.msConexionTerminal = LeerNumero(s, "Terminales/MsConexion", a.msConexionTerminal);
    a.msRespuestaTerminal = LeerNumero(s, "Terminales/MsRespuesta", a.msRespuestaTerminal);
    return a;
}

void TAjustesImplementador::Guardar(const std::filesystem::path& ini,
                                    const TProteccionSecretos& protector) const {
    // The old file's owner, group and mode are recorded before QSettings replaces the file, so
    // they can be put back afterwards.
    struct stat antes {};
    const bool existia = ::stat(ini.c_str(), &antes) == 0;
    QSettings s(Q(ini.string()), QSettings::IniFormat);
    s.setValue("BaseDatos/Usuario", Q(usuarioBD));
    // An empty password is written as an empty value, without calling Proteger.
    s.setValue("BaseDatos/Clave", Q(claveBD.empty() ? std::string() : protector.Proteger(claveBD)));
    s.setValue("BaseDatos/Ruta", Q(rutaBaseDatos));
    s.setValue("Motor/Raiz", Q(raizMotor));
    s.setValue("Motor/DirectorioBloqueos", Q(directorioBloqueos));
    s.setValue("ServicioWeb/Host", Q(hostServicio));
    s.setValue("ServicioWeb/FicheroCAExtra", Q(ficheroCAExtra));
    s.setValue("ServicioWeb/SegundosConexion", static_cast<qlonglong>(segundosConexionHTTP));
    s.setValue("ServicioWeb/SegundosSinProgreso", static_cast<qlonglong>(segundosSinProgresoHTTP));
    s.setValue("ServicioWeb/SegundosTotales", static_cast<qlonglong>(segundosTotalesHTTP));
    s.setValue("ServicioWeb/BytesMaximosRespuesta", static_cast<qlonglong>(bytesMaximosRespuestaHTTP));
    s.setValue("ServicioWeb/LotesEnVuelo", lotesEnVueloHTTP);
    for (std::size_t i = 0; i < puertosCOM.size(); ++i)
        s.setValue(Q("Terminales/COM" + std::to_string(i + 1)), Q(puertosCOM[i]));
    s.setValue("Terminales/USB", Q(puertoUSB));
    s.setValue("Terminales/Baudios", baudiosSerie);
    s.setValue("Terminales/MsConexion", msConexionTerminal);
    s.setValue("Terminales/MsRespuesta", msRespuestaTerminal);
    s.sync();
    if (s.status() != QSettings::NoError)
        throw std::runtime_error(
            "No se puede guardar el fichero de ajustes " + ini.string() +
            ": compruebe que este usuario puede escribir en él y en su carpeta. No se ha "
            "guardado nada.");
    // The file is written anew and put in place of the old one: give it back what it had.
    struct stat ahora {};
    if (existia && ::stat(ini.c_str(), &ahora) == 0) {
        // chown is tried only when the owner or group changed. A failure is only logged, and the
        // file keeps the owner it was written with.
        if ((ahora.st_uid != antes.st_uid || ahora.st_gid != antes.st_gid) &&
            ::chown(ini.c_str(), antes.st_uid, antes.st_gid) != 0)
            diag::Aviso("ajustes",
                        "the settings file " + ini.string() + " could not keep its owner and group");
        // Only the permission bits are compared and restored, including setuid, setgid and sticky.
        // A chmod failure is ignored.
        if ((ahora.st_mode & 07777) != (antes.st_mode & 07777)) ::chmod(ini.c_str(), antes.st_mode & 07777);
    }
}

} // namespace vts
