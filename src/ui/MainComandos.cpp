// The main window's commands: runs, dialogs (with the timer paused around them), the terminal
// import, the web pages, and the grid's double-click.
#include "AlSalir.h"
#include "BuscarMarcajes.h"
#include "Configuracion.h"
#include "DescargarTodosMarcajes.h"
#include "Esquema.h"
#include "ImportacionTerminales.h"
#include "Main.h"
#include "RepositorioTerminales.h"
#include "TerminalesEdit.h"
#include "Textos.h"
#include "ui_Main.h"

namespace vts::ui {

bool TfrMain::HayTerminalActual() const {
    const TTablaCursor& tb = e_.dm.tbTerminales;
    return !tb.Vacia() && IdTerminalActual(tb).has_value();
}

void TfrMain::FormShow() {
    if (enFormShow_ || !isVisible()) return;
    if (!e_.valores.CompanyId.empty() && !e_.valores.CompanyCtrl.empty()) return;
    enFormShow_ = true;
    // This one dialog opens without pausing the timer and without reading the period again.
    Protegido([&] { MostrarConfiguracion(e_, this); });
    if (!e_.valores.CompanyId.empty() && !e_.valores.CompanyCtrl.empty() && e_.dm.tbTerminales.Vacia()) {
        Protegido([&] {
            ImportarTerminales(e_.dm, e_.ui, e_.valores, e_.transporte, *this);
            RefrescarTerminales();
        });
    }
    enFormShow_ = false;
}

void TfrMain::bSincronizarClick() {
    Protegido([&] { IniciarEjecucion(TPeticionEjecucion::ETipoPeticion::Todos, true); });
}

void TfrMain::bSincronizarTerminalClick() {
    if (Sincronizando()) return;
    if (!HayTerminalActual()) return e_.ui.Mensaje(textos::kDebeSeleccionarTerminal);
    if (!TerminalActivo(e_.dm.tbTerminales)) return e_.ui.Mensaje(textos::kTerminalNoActivo);
    Protegido([&] { IniciarEjecucion(TPeticionEjecucion::ETipoPeticion::Terminal, true); });
}

void TfrMain::bConfiguracionClick() {
    if (Sincronizando()) return;
    Detener();
    TAlSalir reanudar([this] { Reanudar(); }); // however the command ends
    Protegido([&] { MostrarConfiguracion(e_, this); });
    // Whatever happened in the dialog, the period is read again and the countdown starts afresh.
    Protegido([&] { LeerPeriodoActualizacion(); });
}

void TfrMain::AbrirConPausa(TMostrarDialogo mostrar) {
    Detener();
    TAlSalir reanudar([this] { Reanudar(); }); // however the command ends
    conDialogo_ = true;
    Protegido([&] { mostrar(e_, *ejecuciones_, this); });
    conDialogo_ = false;
    Protegido([&] { RefrescarTerminales(); });
}

void TfrMain::bModificarTerminalClick() {
    if (Sincronizando()) return;
    if (!HayTerminalActual()) return e_.ui.Mensaje(textos::kDebeSeleccionarTerminal);
    AbrirConPausa(&MostrarTerminalesEdit);
}

void TfrMain::bBorrarTerminalClick() {
    if (Sincronizando()) return;
    if (!HayTerminalActual()) return e_.ui.Mensaje(textos::kDebeSeleccionarTerminal);
    AbrirConPausa(&BorrarTerminal);
}

void TfrMain::bBuscarMarcajesClick() {
    if (Sincronizando()) return;
    if (!HayTerminalActual()) return e_.ui.Mensaje(textos::kDebeSeleccionarTerminal);
    AbrirConPausa(&MostrarBuscarMarcajes);
}

void TfrMain::bDescargarTodosMarcajesClick() {
    if (Sincronizando()) return;
    if (!HayTerminalActual()) return e_.ui.Mensaje(textos::kDebeSeleccionarTerminal);
    if (!TerminalActivo(e_.dm.tbTerminales)) return e_.ui.Mensaje(textos::kTerminalNoActivo);
    AbrirConPausa(&MostrarDescargarTodosMarcajes);
}

void TfrMain::bImportarTerminalesClick() {
    if (Sincronizando()) return;
    // The import pauses the timer itself, after its question.
    Protegido([&] { ImportarTerminales(e_.dm, e_.ui, e_.valores, e_.transporte, *this); });
    Protegido([&] { RefrescarTerminales(); });
}

void TfrMain::bAyudaClick() {
    AbrirPaginaAyuda(e_.ajustes.hostServicio, e_.abrirURL);
}

void TfrMain::lbNuevaVersionClick() {
    AbrirPaginaDescarga(e_.ajustes.hostServicio, e_.abrirURL);
}

void TfrMain::dbgTerminalesDblClick() {
    // Acts only through an enabled command: during a run both are disabled and nothing opens.
    if (!HayTerminalActual()) return;
    if (TerminalActivo(e_.dm.tbTerminales)) {
        if (ui_->bBuscarMarcajes->isEnabled()) bBuscarMarcajesClick();
    } else if (ui_->bModificarTerminal->isEnabled()) {
        bModificarTerminalClick();
    }
}

} // namespace vts::ui
