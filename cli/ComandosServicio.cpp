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
class TSinTemporizador : public TTemporizable {
  public:
    // Both overrides are empty because a one-shot import has no timer to pause or resume.
    void Detener() override {}
    void Reanudar() override {}
};

int Importar(TContexto& ctx, const TArgumentos& a) {
    if (!ctx.Iniciar()) return kFallo;
    // With --yes, the import's confirmation is answered Yes without reading input; this must be
    // set before ImportarTerminales asks.
    ctx.ui.ResponderSiATodo(a.Bandera("yes"));
    TSinTemporizador temporizador;
    const TResultadoImportacion r =
        ImportarTerminales(ctx.dm, ctx.ui, ctx.valores, OpcionesTransporteDe(ctx.ajustes), temporizador);
    // Only a cancellation prints a message here; a failed import returns kFallo silently at this
    // point. SinTerminales counts as success, like Hecha.
    switch (r.estado) {
    case TResultadoImportacion::EEstado::Cancelada:
        std::cerr << TCli::Tr("Importación cancelada: no se ha pedido ni cambiado nada.") << std::endl;
        return kFallo;
    case TResultadoImportacion::EEstado::Fallida:
        return kFallo;
    case TResultadoImportacion::EEstado::SinTerminales:
    case TResultadoImportacion::EEstado::Hecha:
        break;
    }
    return kOk;
}

int ComprobarEmpresa(TContexto& ctx, const TArgumentos& a) {
    // Only the presence of --company-ctrl matters; the code itself is read later from standard
    // input.
    const std::optional<std::string> ctrlDado = a.Opcion("company-ctrl");
    if (!ctx.Iniciar()) return kFallo;
    // --company-id replaces the stored id for this test only; nothing is saved.
    const std::string id = a.Opcion("company-id").value_or(ctx.valores.CompanyId);
    // This applies when no code is given and the stored one could not be read. The command then
    // fails with the stored error.
    if (!ctrlDado && !ctx.valores.ErrorCompanyCtrl.empty()) {
        // Never tested with an empty code in place of the stored one.
        ctx.ui.MensajeError(ctx.valores.ErrorCompanyCtrl);
        return kFallo;
    }
    const std::string ctrl =
        ctrlDado ? LeerSecretoDeEntrada(TCli::Tr("Código de control de la empresa: "), "--company-ctrl")
                 : ctx.valores.CompanyCtrl;
    // The exit code follows the connection test directly.
    return ProbarConexionEmpresa(ctx.ui, ctx.valores, OpcionesTransporteDe(ctx.ajustes), id, ctrl) ? kOk
                                                                                                   : kFallo;
}

int ComprobarVersion(TContexto& ctx, const TArgumentos&) {
    if (!ctx.Iniciar()) return kFallo;
    TRelojSistema reloj;
    TAvisoNuevaVersion aviso;
    const TResultadoVersion r =
        ComprobarNuevaVersion(ctx.dm, reloj, ctx.valores, OpcionesTransporteDe(ctx.ajustes), false, aviso);
    const std::string propia(kVersionPrograma);
    switch (r.estado) {
    // When the version was already checked, no request is sent. The command prints the stored date
    // and still succeeds.
    case TResultadoVersion::EEstado::YaComprobada:
        std::cout << TCli::Tr("La versión ya se comprobó el %1 (FECHA_ULTIMA_COMPROBACION_VERSION); no se ha "
                              "enviado ninguna petición. Esta versión es la %2.",
                              LeerConfiguracion(ctx.dm, kFechaUltimaComprobacionVersion, ""), propia)
                  << std::endl;
        return kOk;
    case TResultadoVersion::EEstado::Fallida:
    // A run in progress is reported the same way as a failed request, and exits with kFallo.
    case TResultadoVersion::EEstado::EnSincronizacion:
        std::cerr << TCli::Tr(
                         "No se ha podido obtener la versión actual de VelTiempo; la próxima comprobación lo "
                         "volverá a intentar.")
                  << std::endl;
        return kFallo;
    case TResultadoVersion::EEstado::Comprobada:
        break;
    }
    // Only the Comprobada state reaches this point, so r.version holds the version the service
    // reported.
    if (r.hayNuevaVersion) {
        std::cout << TCli::Tr("Hay una versión más nueva: %1 (esta es la %2).\nPágina de descarga: %3",
                              r.version, propia, URLPaginaDescarga(ctx.ajustes.hostServicio))
                  << std::endl;
    } else {
        std::cout << TCli::Tr("Esta versión (%1) está al día; VelTiempo indica la %2.", propia, r.version)
                  << std::endl;
    }
    return kOk;
}

} // namespace

// Registers three commands. --company-ctrl shows "-" as its value, and SoloEntradaEstandar checks
// the value.
void RegistrarComandosServicio(TTablaComandos& t) {
    t.push_back(
        {"import",
         TCli::Tr("Importa los terminales configurados en VelTiempo."),
         TCli::Tr("Importa los terminales configurados para la empresa en VelTiempo: cada código que aún "
                  "no está en la base de datos se convierte en un terminal nuevo e inactivo. Pregunta "
                  "antes, en el terminal. Sale con 1 si la importación se cancela o falla."),
         {},
         {{"yes", "", TCli::Tr("Responde Sí a la pregunta.")}},
         Importar});
    t.push_back(
        {"check-company",
         TCli::Tr("Prueba los códigos de la empresa contra VelTiempo."),
         TCli::Tr("Prueba los códigos de la empresa contra VelTiempo y muestra el nombre de la empresa. "
                  "Cada opción sustituye el código guardado solo para esta prueba; no se guarda nada. "
                  "Una credencial nunca va en la línea de órdenes."),
         {},
         {{"company-id", "ID", TCli::Tr("El código de la empresa que se prueba en lugar del guardado.")},
          {"company-ctrl", "-",
           TCli::Tr("Lee de la entrada estándar (sin eco en un terminal) el código de control que se prueba; "
                    "una línea vacía se rechaza."),
           SoloEntradaEstandar(
               "--company-ctrl",
               TCli::Tr("lee el código de la entrada estándar, nunca de la línea de órdenes"))}},
         ComprobarEmpresa});
    t.push_back({"version-check",
                 TCli::Tr("Pregunta a VelTiempo si hay una versión más nueva."),
                 TCli::Tr("Hace la comprobación diaria de versión: como mucho una petición por día "
                          "(FECHA_ULTIMA_COMPROBACION_VERSION), y dice si VelTiempo indica una versión más "
                          "nueva."),
                 {},
                 {},
                 ComprobarVersion});
}

} // namespace vts::cli
