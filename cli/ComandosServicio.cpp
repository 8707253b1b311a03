// Commands that talk to the VelTiempo web service: terminal import, company test, version check.
#include "Cli.h"
#include "ComprobacionVersion.h"
#include "ConfiguracionEmpresa.h"
#include "General.h"
#include "ImportacionTerminales.h"
#include "LecturaSecreta.h"
#include "OperacionesPorDefecto.h"
#include "Reloj.h"

#include <iostream>

namespace vts::cli {
namespace {

// A one-shot command runs no synchronisation timer.
class SinTemporizador : public Temporizable {
  public:
    void Detener() override {}
    void Reanudar() override {}
};

int Importar(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {}, {"yes"});
    if (!a.Posicionales().empty()) throw ErrorUso("unexpected argument " + a.Posicionales()[0]);
    if (!ctx.Iniciar()) return kFallo;
    ctx.ui.ResponderSiATodo(a.Bandera("yes"));
    SinTemporizador temporizador;
    const TResultadoImportacion r =
        ImportarTerminales(ctx.dm, ctx.ui, ctx.valores, OpcionesTransporteDe(ctx.ajustes), temporizador);
    switch (r.estado) {
    case TResultadoImportacion::Estado::Cancelada:
        std::cerr << "Import cancelled: nothing was requested or changed." << std::endl;
        return kFallo;
    case TResultadoImportacion::Estado::Fallida:
        return kFallo;
    case TResultadoImportacion::Estado::SinTerminales:
    case TResultadoImportacion::Estado::Hecha:
        break;
    }
    return kOk;
}

int ComprobarEmpresa(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {"company-id", "company-ctrl"}, {});
    if (!a.Posicionales().empty()) throw ErrorUso("unexpected argument " + a.Posicionales()[0]);
    const std::optional<std::string> ctrlDado = a.Opcion("company-ctrl");
    if (ctrlDado && *ctrlDado != "-")
        throw ErrorUso(
            "--company-ctrl takes '-' and reads the code from standard input, never from the command line");
    if (!ctx.Iniciar()) return kFallo;
    const std::string id = a.Opcion("company-id").value_or(ctx.valores.CompanyId);
    if (!ctrlDado && !ctx.valores.ErrorCompanyCtrl.empty()) {
        // Never tested with an empty code in place of the stored one.
        ctx.ui.MensajeError(ctx.valores.ErrorCompanyCtrl);
        return kFallo;
    }
    const std::string ctrl =
        ctrlDado ? LeerSecretoDeEntrada("Código de control de la empresa: ") : ctx.valores.CompanyCtrl;
    return ProbarConexionEmpresa(ctx.ui, ctx.valores, OpcionesTransporteDe(ctx.ajustes), id, ctrl) ? kOk
                                                                                                   : kFallo;
}

int ComprobarVersion(Contexto& ctx, const std::vector<std::string>& args) {
    Argumentos a(args, {}, {});
    if (!a.Posicionales().empty()) throw ErrorUso("unexpected argument " + a.Posicionales()[0]);
    if (!ctx.Iniciar()) return kFallo;
    RelojSistema reloj;
    TAvisoNuevaVersion aviso;
    const TResultadoVersion r =
        ComprobarNuevaVersion(ctx.dm, reloj, ctx.valores, OpcionesTransporteDe(ctx.ajustes), false, aviso);
    const std::string propia(kVersionPrograma);
    switch (r.estado) {
    case TResultadoVersion::Estado::YaComprobada:
        std::cout << "The version was already checked on "
                  << LeerConfiguracion(ctx.dm, kFechaUltimaComprobacionVersion, "")
                  << " (FECHA_ULTIMA_COMPROBACION_VERSION); no request sent. This version is " << propia
                  << "." << std::endl;
        return kOk;
    case TResultadoVersion::Estado::Fallida:
    case TResultadoVersion::Estado::EnSincronizacion:
        std::cerr << "Could not obtain the current version from VelTiempo; the next check tries again."
                  << std::endl;
        return kFallo;
    case TResultadoVersion::Estado::Comprobada:
        break;
    }
    if (r.hayNuevaVersion) {
        std::cout << "A newer version is available: " << r.version << " (this is " << propia << ").\n"
                  << "Download page: " << URLPaginaDescarga(ctx.ajustes.hostServicio) << std::endl;
    } else {
        std::cout << "This version (" << propia << ") is up to date; VelTiempo names " << r.version << "."
                  << std::endl;
    }
    return kOk;
}

} // namespace

void RegistrarComandosServicio(TablaComandos& t) {
    t.push_back(
        {"import", "[--yes]",
         "Imports the terminals configured for the company in VelTiempo: every code not yet in the store "
         "becomes a new, inactive terminal. Asks first, on the terminal; --yes answers Yes. Exit status 1 "
         "when the import is cancelled or fails.",
         Importar});
    t.push_back(
        {"check-company", "[--company-id ID] [--company-ctrl -]",
         "Tests the company codes against VelTiempo and shows the company's name. Each option replaces the "
         "stored code for this test only; nothing is saved. --company-ctrl - reads the control code from "
         "standard input (without echo on a terminal): a credential never goes in the command line.",
         ComprobarEmpresa});
    t.push_back({"version-check", "",
                 "Runs the daily version check: at most one request per calendar day "
                 "(FECHA_ULTIMA_COMPROBACION_VERSION), then says whether VelTiempo names a newer version.",
                 ComprobarVersion});
}

} // namespace vts::cli
