#pragma once
// The terminal cursor's derived status fields and the choice of status image per grid cell.
#include "Valor.h"

#include <QLocale>

#include <string>
#include <string_view>

namespace vts {

class TdmPrincipal;
class TTablaCursor;

// Locale short date, a blank and the locale long time (without zone); the time is left out at
// exactly midnight. Null gives empty text.
std::string TextoFechaHora(const TValor& valor, const QLocale& locale);

// Defines the six calculated fields of tbTerminales and installs tbTerminalesCalcFields. Call
// before the cursor is opened.
// The operator's locale for dates: the system's (LC_ALL, else LC_TIME, else LANG), or Spanish
// (Spain), this product's language, when that names none (unset, C or POSIX).
QLocale LocaleOperador();

void InstalarCamposEstado(TdmPrincipal& dm, const QLocale& locale = LocaleOperador());

// Fills CESTADO_ULTIMA_DESCARGA, CPTES_ENVIAR and CESTADO_ULTIMO_ENVIO of the row being computed.
void tbTerminalesCalcFields(TdmPrincipal& dm, TTablaCursor& tb, const QLocale& locale);

enum class TImagenEstado { Ninguna, Activo, NoActivo, Config, OK, Error };

// The image that the grid paints into the cell of `campo` for the cursor's current row.
TImagenEstado ImagenCelda(const TTablaCursor& tb, std::string_view campo);
// "Activo", "No Activo", "Falta configuración", "OK", "ERROR", or empty.
const char* TextoImagen(TImagenEstado imagen);
// The picture of an image among the desktop program's resources (16 x 16 SVG), or empty.
const char* RecursoImagen(TImagenEstado imagen);
// Whether an inactive terminal has what it needs to be activated: TerminalConfigurado
// (RepositorioTerminales.h).

} // namespace vts
