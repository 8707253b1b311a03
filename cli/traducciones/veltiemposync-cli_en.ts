<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>TCli</name>
    <message>
        <location filename="../LineaOrdenes.cpp" line="+103"/>
        <source>Argumentos:</source>
        <translation>Arguments:</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+57"/>
        <location line="+59"/>
        <location line="+39"/>
        <source>Muestra esta ayuda.</source>
        <translation>Shows this help.</translation>
    </message>
    <message>
        <location line="-154"/>
        <source>Opciones:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>La ayuda: &apos;veltiemposync-cli --help&apos;.</source>
        <translation>Help: &apos;veltiemposync-cli --help&apos;.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Uso: veltiemposync-cli %1</source>
        <translation>Usage: veltiemposync-cli %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>La ayuda de la orden: &apos;veltiemposync-cli %1 --help&apos;.</source>
        <translation>The command&apos;s help: &apos;veltiemposync-cli %1 --help&apos;.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>La base de datos de las órdenes.</source>
        <translation>The database the commands use.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>El directorio de VelTiempoSync.ini.</source>
        <translation>The directory of VelTiempoSync.ini.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Cada paso de los intercambios con el servicio, en stderr.</source>
        <translation>Every step of the exchanges with the service, on stderr.</translation>
    </message>
    <message>
        <location line="+96"/>
        <source>Uso: veltiemposync-cli [--config DIR] [--database FICHERO] [--verbose] ORDEN [ARGUMENTOS]

El fichero de ajustes VelTiempoSync.ini se lee de DIR, si no de $VELTIEMPOSYNC_CONFIG, si no
junto a este programa. La base de datos es --database FICHERO, si no la que nombra su BaseDatos/Ruta,
si no VelTiempoSync.gdb junto a este programa.
Cada ejecución escribe una línea por terminal en stderr; --verbose añade cada paso de los
intercambios con el servicio.
Estado de salida: 0 correcto, 1 la operación ha fallado (mensaje en stderr), 2 error de uso.

Órdenes:</source>
        <translation>Usage: veltiemposync-cli [--config DIR] [--database FILE] [--verbose] COMMAND [ARGS]

The settings file VelTiempoSync.ini is read from DIR, else from $VELTIEMPOSYNC_CONFIG, else
beside this program. The database is --database FILE, else the file its BaseDatos/Ruta names,
else VelTiempoSync.gdb beside this program.
Each run writes one line per terminal to stderr; --verbose adds every step of the exchanges
with the service.
Exit status: 0 success, 1 the operation failed (message on stderr), 2 usage error.

Commands:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Opciones globales (antes o después de la orden):</source>
        <translation>Global options (before or after the command):</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+11"/>
        <source>La ayuda de una orden: &apos;veltiemposync-cli ORDEN --help&apos;.</source>
        <translation>Run &apos;veltiemposync-cli COMMAND --help&apos; for a command&apos;s help.</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Uso: veltiemposync-cli [--config DIR] [--database FICHERO] %1 SUBORDEN ...</source>
        <translation>Usage: veltiemposync-cli [--config DIR] [--database FILE] %1 SUBCOMMAND ...</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Las órdenes de %1: %2.</source>
        <translation>The commands of %1: %2.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>opción desconocida %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+2"/>
        <source>orden desconocida &apos;%1&apos;</source>
        <translation>unknown command &apos;%1&apos;</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>la opción %1 no admite valor</source>
        <translation>option %1 takes no value</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>la opción %1 necesita un valor</source>
        <translation>option %1 needs a value</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+50"/>
        <source>falta la orden (%1)</source>
        <translation>missing command (%1)</translation>
    </message>
    <message>
        <location line="-309"/>
        <source>Uso: veltiemposync-cli [--config DIR] [--database FICHERO] %1 %2</source>
        <translation>Usage: veltiemposync-cli [--config DIR] [--database FILE] %1 %2</translation>
    </message>
    <message>
        <location filename="../Cli.cpp" line="+38"/>
        <source>[s/N] s</source>
        <translation>[y/N] y</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>[s/N] (sin terminal: no)</source>
        <translation>[y/N] (no terminal: no)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>[s/N]</source>
        <translation>[y/N]</translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../LineaOrdenes.cpp" line="+263"/>
        <source>falta %1</source>
        <translation>missing %1</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>%1 o %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1 admite %2, no &apos;%3&apos;</source>
        <translation>%1 takes %2, not &apos;%3&apos;</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>un número entero de %1 a %2</source>
        <translation>an integer from %1 to %2</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>%1 admite &apos;-&apos; y %2</source>
        <translation>%1 takes &apos;-&apos; and %2</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Hay una sincronización en curso en otro proceso; se espera a que termine.</source>
        <translation>A synchronisation is in progress in another process; waiting for it to end.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Ruta buscada: %1
Para crearla: %2</source>
        <translation>Path looked for: %1
To create it: %2</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>El terminal: su ID en la tabla de terminales.</source>
        <translation>The terminal: its ID in the terminal table.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>no existe el terminal %1</source>
        <translation>there is no terminal %1</translation>
    </message>
    <message>
        <location filename="../ComandosAlmacen.cpp" line="+127"/>
        <source>El fichero %1 ya existe; se deja como está.</source>
        <translation>The file %1 already exists; it is left as it is.</translation>
    </message>
    <message>
        <location line="-44"/>
        <location line="+49"/>
        <source>Base de datos creada: %1</source>
        <translation>Database created: %1</translation>
    </message>
    <message>
        <location line="-69"/>
        <source>ajuste desconocido &apos;%1&apos;; los ajustes son: %2</source>
        <translation>unknown setting &apos;%1&apos;; the settings are: %2</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Para crear la base de datos %1 en el servidor hace falta su administrador: ponga su contraseña en la variable de entorno ISC_PASSWORD (y su nombre en ISC_USER si no es SYSDBA).</source>
        <translation>Creating the database %1 on the server needs its administrator: put the administrator&apos;s password in the environment variable ISC_PASSWORD (and the name in ISC_USER if it is not SYSDBA).</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>El programa se conecta como el administrador %1: cree un usuario propio del programa y guárdelo con &apos;veltiemposync-cli db-user USUARIO&apos;; después repita los permisos con init-db sobre una copia nueva, o concédalos a mano.</source>
        <translation>The program connects as the administrator %1: create a user of the program&apos;s own and store it with &apos;veltiemposync-cli db-user USER&apos;; then grant the rights again with init-db on a new copy, or grant them by hand.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Permisos concedidos al usuario del programa %1:</source>
        <translation>Rights granted to the program&apos;s user %1:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Si ese usuario aún no existe, créelo en el servidor como administrador (isql-fb sobre security.db o cualquier base de datos del servidor), con una contraseña propia:</source>
        <translation>If that user does not exist yet, create it on the server as its administrator (isql-fb on security.db or any database of the server), with a password of its own:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>y guarde esa contraseña en este equipo con: veltiemposync-cli db-user %1</source>
        <translation>and store that password on this machine with: veltiemposync-cli db-user %1</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>%1 admite un número entero de minutos, 0 o más</source>
        <translation>%1 takes a whole number of minutes, 0 or more</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>companyCtrl nunca se toma de la línea de órdenes: indique &apos;-&apos; y escríbalo, o páselo por una tubería, en la entrada estándar</source>
        <translation>companyCtrl is never taken from the command line: give &apos;-&apos; and type it, or pipe it, on standard input</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../ComandosServicio.cpp" line="+52"/>
        <source>Código de control de la empresa: </source>
        <translation>Company control code: </translation>
    </message>
    <message>
        <location line="+51"/>
        <source>CLAVE</source>
        <translation>KEY</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>El nombre del ajuste: %1.</source>
        <translation>The name of the setting: %1.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Crea una base de datos nueva y vacía.</source>
        <translation>Creates a new, empty database.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>El fichero que se crea; no debe existir.</source>
        <translation>The file to create; it must not exist.</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../ComandosCopias.cpp" line="+141"/>
        <location line="+9"/>
        <location filename="../LineaOrdenes.cpp" line="-184"/>
        <source>FICHERO</source>
        <translation>FILE</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Muestra un ajuste o su valor por defecto.</source>
        <translation>Shows a setting or its default.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Guarda un ajuste.</source>
        <translation>Stores a setting.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Guarda un ajuste en la base de datos. companyCtrl admite &apos;-&apos; y lee el valor de la entrada estándar (sin eco en un terminal), nunca de la línea de órdenes, y se guarda protegido; una línea vacía se rechaza y no guarda nada.</source>
        <translation>Stores a setting in the database. companyCtrl takes &apos;-&apos; and reads the value from standard input (without echo on a terminal), never from the command line, and is stored protected; an empty line is refused and stores nothing.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>El valor (entre comillas si lleva espacios); &apos;-&apos; para companyCtrl.</source>
        <translation>The value (quoted when it holds blanks); &apos;-&apos; for companyCtrl.</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>VALOR</source>
        <translation>VALUE</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Lista los terminales con su estado.</source>
        <translation>Lists the terminals with their state.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Escribe la tabla como un array JSON, con la deriva del reloj y el estado.</source>
        <translation>Writes the table as a JSON array, with the clock drift and the state.</translation>
    </message>
    <message>
        <location line="-31"/>
        <source>Crea una base de datos nueva y vacía con el guion del esquema: FICHERO, o la base de datos que usan las demás órdenes (--database, o VelTiempoSync.gdb junto a este programa). Nunca toca un fichero que ya existe.</source>
        <translation>Creates a new, empty database file from the schema script: FILE, or the database the other commands use (--database, or VelTiempoSync.gdb beside this program). Refuses to touch an existing file.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Muestra un ajuste de la base de datos (CONFIGURACION), o su valor por defecto si no está guardado. companyCtrl se muestra enmascarado.</source>
        <translation>Prints a setting of the database (CONFIGURACION), or its default when it is not stored. companyCtrl is printed masked.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Lista los terminales por orden de clave con su estado de configuración, última descarga, marcajes pendientes y último envío.</source>
        <translation>Lists the terminals in key order with their configuration state, last download, pending punches and last upload.</translation>
    </message>
    <message>
        <location filename="../ComandosEstado.cpp" line="+36"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>FALLO</source>
        <translation>FAILED</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>ESTADO</source>
        <translation>STATE</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ULTIMO CONTACTO</source>
        <translation>LAST CONTACT</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>ERRORES</source>
        <translation>ERRORS</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>El estado de cada terminal para un sistema de vigilancia.</source>
        <translation>The state of every terminal for a monitoring system.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>El estado de cada terminal para un sistema de vigilancia: última descarga y último envío (horas, cantidades, errores), marcajes pendientes y último contacto correcto. Sale con 0 si cada terminal activo ha funcionado en los tres últimos periodos, 1 si no.</source>
        <translation>The state of every terminal for a monitoring system: last download and upload (times, counts, errors), pending punches and the last successful contact. Exit 0 when every active terminal succeeded within the last three periods, 1 otherwise.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Escribe el estado como JSON, con horas ISO 8601.</source>
        <translation>Writes the state as JSON, with ISO 8601 times.</translation>
    </message>
    <message>
        <location filename="../LineaOrdenes.cpp" line="+158"/>
        <source>argumento inesperado %1</source>
        <translation>unexpected argument %1</translation>
    </message>
    <message>
        <location filename="../ComandosServicio.cpp" line="-21"/>
        <source>Importación cancelada: no se ha pedido ni cambiado nada.</source>
        <translation>Import cancelled: nothing was requested or changed.</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>La versión ya se comprobó el %1 (FECHA_ULTIMA_COMPROBACION_VERSION); no se ha enviado ninguna petición. Esta versión es la %2.</source>
        <translation>The version was already checked on %1 (FECHA_ULTIMA_COMPROBACION_VERSION); no request sent. This version is %2.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>No se ha podido obtener la versión actual de VelTiempo; la próxima comprobación lo volverá a intentar.</source>
        <translation>Could not obtain the current version from VelTiempo; the next check tries again.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Hay una versión más nueva: %1 (esta es la %2).
Página de descarga: %3</source>
        <translation>A newer version is available: %1 (this is %2).
Download page: %3</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Esta versión (%1) está al día; VelTiempo indica la %2.</source>
        <translation>This version (%1) is up to date; VelTiempo names %2.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Importa los terminales configurados en VelTiempo.</source>
        <translation>Imports the terminals configured at VelTiempo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Importa los terminales configurados para la empresa en VelTiempo: cada código que aún no está en la base de datos se convierte en un terminal nuevo e inactivo. Pregunta antes, en el terminal. Sale con 1 si la importación se cancela o falla.</source>
        <translation>Imports the terminals configured for the company at VelTiempo: every code not yet in the database becomes a new, inactive terminal. Asks first, on the terminal. Exits with 1 when the import is cancelled or fails.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../ComandosSincronizacion.cpp" line="+334"/>
        <source>Responde Sí a la pregunta.</source>
        <translation>Answers Yes to the question.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Prueba los códigos de la empresa contra VelTiempo.</source>
        <translation>Tests the company codes against VelTiempo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Prueba los códigos de la empresa contra VelTiempo y muestra el nombre de la empresa. Cada opción sustituye el código guardado solo para esta prueba; no se guarda nada. Una credencial nunca va en la línea de órdenes.</source>
        <translation>Tests the company codes against VelTiempo and shows the company name. Each option replaces the stored code for this test only; nothing is stored. A credential never goes on the command line.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>El código de la empresa que se prueba en lugar del guardado.</source>
        <translation>The company code to test instead of the stored one.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Lee de la entrada estándar (sin eco en un terminal) el código de control que se prueba; una línea vacía se rechaza.</source>
        <translation>Reads the control code to test from standard input (without echo on a terminal); an empty line is refused.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>lee el código de la entrada estándar, nunca de la línea de órdenes</source>
        <translation>reads the code from standard input, never from the command line</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pregunta a VelTiempo si hay una versión más nueva.</source>
        <translation>Asks VelTiempo whether a newer version exists.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hace la comprobación diaria de versión: como mucho una petición por día (FECHA_ULTIMA_COMPROBACION_VERSION), y dice si VelTiempo indica una versión más nueva.</source>
        <translation>Runs the daily version check: at most one request per calendar day (FECHA_ULTIMA_COMPROBACION_VERSION), then says whether VelTiempo names a newer version.</translation>
    </message>
    <message>
        <location filename="../ComandosSincronizacion.cpp" line="-261"/>
        <source>Terminal %1 (%2): %3</source>
        <translation>Terminal %1 (%2): %3</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>la descarga ha fallado</source>
        <translation>the download failed</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Hay una nueva versión de VelTiempoSync. Descárguela en %1</source>
        <translation>A new version of VelTiempoSync is available. Download it from %1</translation>
    </message>
    <message>
        <location line="+204"/>
        <source>Solo los marcajes de este código de usuario.</source>
        <translation>Only the punches of this user code.</translation>
    </message>
    <message>
        <location filename="../Cli.cpp" line="-77"/>
        <location filename="../ComandosSincronizacion.cpp" line="+1"/>
        <location line="+2"/>
        <source>AAAA-MM-DD</source>
        <translation>YYYY-MM-DD</translation>
    </message>
    <message>
        <location filename="../ComandosSincronizacion.cpp" line="-2"/>
        <source>Solo los marcajes de este día o posteriores.</source>
        <translation>Only the punches of this day or later.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Solo los marcajes de este día o anteriores.</source>
        <translation>Only the punches of this day or earlier.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Solo los marcajes de este tipo de incidencia.</source>
        <translation>Only the punches of this punch type.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Solo los marcajes cuya respuesta de VelTiempo contiene este texto.</source>
        <translation>Only the punches whose VelTiempo answer contains this text.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Una sincronización: descarga y envía.</source>
        <translation>One synchronisation: downloads and uploads.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Solo este terminal (su ID), que debe estar activo.</source>
        <translation>Only this terminal (its ID), which must be active.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Los marcajes en este estado de envío (por defecto, pendiente).</source>
        <translation>The punches in this upload state (by default, pendiente).</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Escribe {&quot;count&quot;: N, &quot;rows&quot;: [...]}.</source>
        <translation>Writes {&quot;count&quot;: N, &quot;rows&quot;: [...]}.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Busca los marcajes de un terminal.</source>
        <translation>Searches a terminal&apos;s punches.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Busca los marcajes del terminal ID (estado &apos;pendiente&apos; salvo que --estado diga otro) y los muestra con su número.</source>
        <translation>Searches the punches of terminal ID (state &apos;pendiente&apos; unless --estado says otherwise) and shows them with their count.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Solo se vuelven a enviar los rechazados.</source>
        <translation>Only refused punches are sent again.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Vuelve a enviar los marcajes rechazados de un terminal.</source>
        <translation>Sends a terminal&apos;s refused punches again.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Sincroniza cada periodo hasta SIGINT o SIGTERM.</source>
        <translation>Synchronises every period until SIGINT or SIGTERM.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sincroniza cada periodo configurado hasta SIGINT o SIGTERM, que lo terminan tras la sincronización en curso; tras cada sincronización reescribe veltiemposync-estado.json junto a la base de datos.</source>
        <translation>Synchronises every configured period until SIGINT or SIGTERM, which end it after the current synchronisation; after every synchronisation it rewrites veltiemposync-estado.json beside the database.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Sincroniza una vez al empezar.</source>
        <translation>Synchronises once at the start.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sustituye el periodo configurado, en milisegundos (para pruebas).</source>
        <translation>Replaces the configured period, in milliseconds (for tests).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>--period-ms admite un número positivo de milisegundos, no &apos;%1&apos;</source>
        <translation>--period-ms takes a positive number of milliseconds, not &apos;%1&apos;</translation>
    </message>
    <message>
        <location line="-23"/>
        <source>solo se vuelven a enviar los marcajes rechazados (--estado error)</source>
        <translation>only refused punches (--estado error) are sent again</translation>
    </message>
    <message>
        <location line="-126"/>
        <source>(nada que volver a enviar)</source>
        <translation>(nothing to send again)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Siguen rechazados tras el reenvío: %1</source>
        <translation>Still refused after the resend: %1</translation>
    </message>
    <message>
        <location line="+60"/>
        <source>Servicio VelTiempoSync: sincroniza cada %1 ms (SIGINT o SIGTERM lo detienen).</source>
        <translation>VelTiempoSync daemon: synchronising every %1 ms (SIGINT or SIGTERM stops it).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Servicio VelTiempoSync: sincroniza cada %1 minutos (SIGINT o SIGTERM lo detienen).</source>
        <translation>VelTiempoSync daemon: synchronising every %1 minutes (SIGINT or SIGTERM stops it).</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Servicio VelTiempoSync detenido.</source>
        <translation>VelTiempoSync daemon stopped.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Una sincronización: cada terminal activo (o el indicado, que debe existir y estar activo) descarga sus marcajes nuevos y envía los pendientes. Barras de progreso en stderr; al final, la tabla de terminales.</source>
        <translation>One synchronisation run: every active terminal (or the one given, which must exist and be active) downloads its new punches and sends the pending ones. Progress bars on stderr; the terminal table at the end.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Vuelve a dejar pendientes los marcajes rechazados del terminal ID que cumplen el filtro y sincroniza ese terminal. Pregunta antes, salvo con --yes.</source>
        <translation>Makes the refused punches of terminal ID that match the filter pending again and synchronises that terminal. Asks first unless --yes.</translation>
    </message>
    <message>
        <location filename="../ComandosConfiguracionTerminal.cpp" line="+29"/>
        <source>USUARIO:CLAVE (con clave; hasta %1 caracteres cada parte)</source>
        <translation>USER:PASSWORD (with a password; up to %1 characters each part)</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>--%1 admite como mucho %2 caracteres, no %3</source>
        <translation>--%1 takes at most %2 characters, not %3</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Tipo de terminal desconocido &apos;%1&apos;; los tipos válidos son: %2</source>
        <translation>Unknown terminal type &apos;%1&apos;; the valid types are: %2</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Clave de comunicación (usuario:clave): </source>
        <translation>Communication password (user:password): </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>--clave-comunicacion: la línea de la entrada estándar no tiene la forma %1; no se ha guardado nada.</source>
        <translation>--clave-comunicacion: the line from standard input does not have the form %1; nothing was stored.</translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Clave de comunicación:</source>
        <translation>Communication password:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>guardada</source>
        <translation>stored</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>ninguna</source>
        <translation>none</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Cambia cómo se llega a un terminal y si está activo.</source>
        <translation>Changes how a terminal is reached and whether it is active.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cambia cómo se llega a un terminal; un valor vacío borra la columna. Un terminal activo debe pasar las comprobaciones del diálogo del terminal (tipo, número, tipo de conexión, dirección): si una falla, muestra su mensaje, no guarda nada y sale con 1. Sin --activo, a un terminal inactivo se le ofrece activarlo, como hace el diálogo. Un valor con otra forma, o más largo que su columna, se rechaza entero (sale con 2) y no se guarda nada.</source>
        <translation>Changes how a terminal is reached; an empty value empties the column. An active terminal must pass the terminal dialog&apos;s checks (type, number, connection type, address): when one fails, its message is shown, nothing is stored and the exit status is 1. Without --activo, an inactive terminal is offered activation, as the dialog does. A value of another form, or longer than its column, is refused whole (exit 2) and nothing is stored.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Activa (S) o desactiva (N) el terminal.</source>
        <translation>Activates (S) or deactivates (N) the terminal.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>CÓDIGO</source>
        <translation>CODE</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>El tipo de terminal: un código de TIPOS_TERMINALES.</source>
        <translation>The terminal type: a code of TIPOS_TERMINALES.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>El número del terminal: entero decimal de 0 a %1.</source>
        <translation>The terminal number: a decimal integer from 0 to %1.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>--id-terminal admite el número del terminal (entero decimal de 0 a %1), no &apos;%2&apos;</source>
        <translation>--id-terminal takes the terminal number (a decimal integer from 0 to %1), not &apos;%2&apos;</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>El tipo de conexión.</source>
        <translation>The connection type.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>TEXTO</source>
        <translation>TEXT</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>La dirección: IP[:PUERTO] para IP; COM1 a COM8, o la ruta de un dispositivo (/dev/ttyUSB0), para COM.</source>
        <translation>The address: IP[:PORT] for IP; COM1 to COM8, or a device path (/dev/ttyUSB0), for COM.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>USUARIO:CLAVE|-</source>
        <translation>USER:PASSWORD|-</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Guarda protegida la clave de comunicación del terminal, que desde entonces inicia sesión antes de cada orden; &apos;-&apos; la lee de la entrada estándar (sin eco), un valor vacío la quita.</source>
        <translation>Stores the terminal&apos;s communication password protected; from then on every command signs in first. &apos;-&apos; reads it from standard input (without echo), an empty value removes it.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>--clave-comunicacion admite %1, &apos;-&apos; para leerla de la entrada estándar o un valor vacío para quitarla</source>
        <translation>--clave-comunicacion takes %1, &apos;-&apos; to read it from standard input or an empty value to remove it</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Muestra la configuración guardada de un terminal.</source>
        <translation>Shows a terminal&apos;s stored configuration.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Escribe la configuración como un objeto JSON.</source>
        <translation>Writes the configuration as a JSON object.</translation>
    </message>
    <message>
        <location filename="../ComandosTerminal.cpp" line="+131"/>
        <source>%1 registros leídos, %2 marcajes nuevos guardados</source>
        <translation>%1 records read, %2 new punches stored</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>El terminal no ha iniciado la descarga</source>
        <translation>The terminal did not start the download</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Descarga cancelada: %1 (quedan guardados).</source>
        <translation>Download cancelled: %1 (they stay stored).</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Tipo de terminal no configurado para leer su reloj</source>
        <translation>Terminal type not configured for reading its clock</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>No se pudo leer el reloj del terminal</source>
        <translation>Could not read the terminal&apos;s clock</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Terminal: %1
Equipo:   %2
Deriva:   %3 s</source>
        <translation>Terminal: %1
Computer: %2
Drift:    %3 s</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>¿Poner el reloj del terminal en la hora de este equipo?</source>
        <translation>Set the terminal&apos;s clock to this computer&apos;s time?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>No se pudo poner en hora el reloj del terminal</source>
        <translation>Could not set the terminal&apos;s clock</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Prueba la conexión con un terminal.</source>
        <translation>Tests the connection to a terminal.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Lee el reloj del terminal y su deriva; lo pone en hora.</source>
        <translation>Reads the terminal&apos;s clock and its drift; sets it.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lee el reloj del terminal y lo muestra junto al de este equipo y la deriva en segundos (guardada para `terminals --json`).</source>
        <translation>Reads the terminal&apos;s clock and shows it beside this machine&apos;s and the drift in seconds (stored for `terminals --json`).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pone el reloj del terminal en la hora local de este equipo (pregunta antes).</source>
        <translation>Sets the terminal&apos;s clock to this machine&apos;s local time (asks first).</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Responde Sí a la pregunta de --set.</source>
        <translation>Answers Yes to the question of --set.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Descarga los marcajes nuevos de un terminal activo.</source>
        <translation>Downloads the new punches of an active terminal.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Descarga los marcajes que el terminal tiene como nuevos, guarda los que aún no están guardados, borra las marcas de nuevos del terminal y muestra la fila del terminal. El terminal debe estar activo. Sale con 1 si la fila registra un error. Ctrl-C (o SIGTERM) cancela: los marcajes guardados hasta entonces se quedan y no se borra ninguna marca.</source>
        <translation>Downloads the punches the terminal holds as new, stores those not stored yet, clears the terminal&apos;s new-record marks and shows the terminal&apos;s row. The terminal must be active. Exits with 1 when the row records an error. Ctrl-C (or SIGTERM) cancels: the punches stored until then stay and no mark is cleared.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Escribe la fila del terminal como JSON.</source>
        <translation>Writes the terminal&apos;s row as JSON.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Descarga todos los marcajes de un terminal activo.</source>
        <translation>Downloads every punch of an active terminal.</translation>
    </message>
    <message>
        <location filename="../ComandosConfiguracionTerminal.cpp" line="-3"/>
        <source>Muestra la configuración guardada de un terminal: tipo, número, tipo de conexión, dirección y si tiene guardada una clave de comunicación (nunca la clave).</source>
        <translation>Prints a terminal&apos;s stored configuration: type, number, connection type, address and whether a communication password is stored (never the password).</translation>
    </message>
    <message>
        <location filename="../ComandosTerminal.cpp" line="-27"/>
        <source>Prueba la conexión con un terminal con sus valores guardados y muestra el resultado; sale con 1 si la prueba ha fallado.</source>
        <translation>Tests the connection to a terminal with its stored values and prints the outcome; exit 1 when the test failed.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Descarga todos los marcajes que tiene el terminal (no solo los nuevos) y guarda los que aún no están guardados; las marcas del terminal quedan como estaban. El terminal debe estar activo. Ctrl-C cancela: los marcajes guardados hasta entonces se quedan.</source>
        <translation>Downloads every punch the terminal holds (not only the new ones) and stores those not stored yet; the terminal&apos;s marks are left as they are. The terminal must be active. Ctrl-C cancels: the punches stored so far stay.</translation>
    </message>
    <message>
        <location filename="../LecturaSecreta.cpp" line="+45"/>
        <source>No se ha leído ningún valor de la entrada estándar.</source>
        <translation>No value was read from standard input.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1: la línea leída de la entrada estándar está vacía; no se ha guardado ni probado nada.</source>
        <translation>%1: the line read from standard input is empty; nothing was stored or tested.</translation>
    </message>
    <message>
        <location filename="../ComandoSql.cpp" line="+21"/>
        <source>No se encuentra la base de datos: %1</source>
        <translation>The database cannot be found: %1</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>No se puede ejecutar el intérprete SQL del motor (%1); se instala con el paquete firebird3.0-utils.</source>
        <translation>The engine&apos;s SQL shell cannot be run (%1); it is installed with the package firebird3.0-utils.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>El intérprete SQL del motor (isql-fb) sobre la base de datos, también en uso.</source>
        <translation>The engine&apos;s SQL shell (isql-fb) on the database, also while it is in use.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Abre el intérprete SQL del motor (isql-fb) sobre la base de datos, con la raíz del motor y el directorio de bloqueos que usa esa base de datos, como el usuario de la base de datos de los ajustes (la contraseña, si la hay, nunca va en la línea de órdenes). Funciona mientras el servicio la tiene abierta.</source>
        <translation>Opens the engine&apos;s SQL shell (isql-fb) on the database, with the engine root and the lock directory that database uses, as the database user of the settings (the password, if any, never goes on the command line). It works while the service has the database open.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>ARGUMENTOS</source>
        <translation>ARGUMENTS</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Los argumentos de isql-fb, tras &apos;--&apos;.</source>
        <translation>The arguments of isql-fb, after &apos;--&apos;.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Solo escribe, como órdenes &apos;export&apos; de la shell, las variables FIREBIRD y FIREBIRD_LOCK que necesitan las demás herramientas del motor (gbak, gfix, gstat) para esa base de datos.</source>
        <translation>Only writes, as shell &apos;export&apos; commands, the variables FIREBIRD and FIREBIRD_LOCK that the engine&apos;s other tools (gbak, gfix, gstat) need for that database.</translation>
    </message>
    <message>
        <location filename="../ComandoUsuarioBD.cpp" line="+15"/>
        <source>USUARIO admite hasta 63 caracteres, sin espacios ni comillas</source>
        <translation>USER takes up to 63 characters, without spaces or quotes</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Contraseña del usuario %1 de la base de datos: </source>
        <translation>Password of the database user %1: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Usuario de la base de datos guardado en %1 (la contraseña, protegida).</source>
        <translation>Database user stored in %1 (the password protected).</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Guarda el usuario de la base de datos y su contraseña (de la entrada estándar).</source>
        <translation>Stores the database user and its password (from standard input).</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Guarda en el fichero de ajustes el usuario con el que el programa se conecta a la base de datos (en un servidor Firebird, el usuario propio del programa) y su contraseña, que se lee de la entrada estándar (sin eco) y se guarda protegida, nunca en claro.</source>
        <translation>Stores in the settings file the user the program connects to the database as (on a Firebird server, the program&apos;s own user) and its password, which is read from standard input (without echo) and stored protected, never in clear.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>USUARIO</source>
        <translation>USER</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>El usuario de la base de datos.</source>
        <translation>The database user.</translation>
    </message>
    <message>
        <location filename="../ComandosCopias.cpp" line="-107"/>
        <source>%1 marcajes, %2 terminales, %3 ajustes</source>
        <translation>%1 punches, %2 terminals, %3 settings</translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+3"/>
        <source>El ajuste guardado no es válido: %1</source>
        <translation>The stored setting is not valid: %1</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>La base de datos %1 está en un servidor: indique la carpeta de las copias de este equipo con &apos;veltiemposync-cli settings set %2 /ruta/absoluta&apos;, o un FICHERO.</source>
        <translation>The database %1 is on a server: give this machine&apos;s backup folder with &apos;veltiemposync-cli settings set %2 /absolute/path&apos;, or a FILE.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>En un servidor, solo el dueño de la base de datos o su administrador pueden copiarla: ponga su contraseña en la variable de entorno ISC_PASSWORD (y su nombre en ISC_USER si no es SYSDBA); el temporizador del paquete las lee de /etc/veltiemposync/copias.env.</source>
        <translation>On a server, only the database&apos;s owner or its administrator may back it up: put their password in the environment variable ISC_PASSWORD (and their name in ISC_USER if it is not SYSDBA); the package&apos;s timer reads them from /etc/veltiemposync/copias.env.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Copia de seguridad hecha y comprobada: %1 (%2).</source>
        <translation>Backup made and verified: %1 (%2).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Copia antigua borrada: %1</source>
        <translation>Old backup removed: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>La copia está hecha, pero no se puede anotar su fecha en la base de datos: %1</source>
        <translation>The backup is made, but its time cannot be recorded in the database: %1</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Base de datos restaurada: %1 (%2).</source>
        <translation>Database restored: %1 (%2).</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Para usarla, pare el servicio y los programas que usan la base de datos anterior y ponga en %1, sección [BaseDatos], la línea Ruta=%2 (o dé --database %2 a cada orden). La clave de la instalación (secretos.key) de la copia debe ser la de esta instalación para leer los códigos protegidos.</source>
        <translation>To use it, stop the service and the programs using the previous database and put in %1, section [BaseDatos], the line Ruta=%2 (or give --database %2 to each command). The installation key (secretos.key) of the backup must be this installation&apos;s to read the protected codes.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Hace una copia de seguridad comprobada de la base de datos, también en uso.</source>
        <translation>Makes a verified backup of the database, also while it is in use.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hace una copia de seguridad de la base de datos con la herramienta del motor (gbak), mientras el servicio la usa, la comprueba restaurándola en un fichero temporal y contando sus filas, y solo entonces la guarda: en FICHERO, o en la carpeta del ajuste %1 (por defecto, &apos;copias&apos; junto a la base de datos; obligatorio si está en un servidor) con la fecha y hora en el nombre, y borra las más antiguas para quedarse con las %2 últimas (ajuste %3). Una copia fallida no toca las anteriores.</source>
        <translation>Backs up the database with the engine&apos;s tool (gbak) while the service uses it, verifies the backup by restoring it into a temporary file and counting its rows, and only then keeps it: in FILE, or in the folder of the setting %1 (by default &apos;copias&apos; beside the database; required when it is on a server) with the date and time in its name, and removes the oldest to keep the last %2 (setting %3). A failed backup leaves the earlier ones untouched.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>El fichero de la copia; no debe existir.</source>
        <translation>The backup file; it must not exist.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Restaura una copia de seguridad en una base de datos nueva.</source>
        <translation>Restores a backup into a new database.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Restaura la copia FICHERO en una base de datos nueva: la de --database, o la de los ajustes. Nunca escribe sobre un fichero que existe ni sobre la base de datos en uso; una copia dañada o cortada se rechaza sin dejar nada.</source>
        <translation>Restores the backup FILE into a new database: the one of --database, or the settings&apos; one. It never writes over an existing file or the database in use; a damaged or truncated backup is refused and leaves nothing behind.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>La copia de seguridad (.fbk) que se restaura.</source>
        <translation>The backup (.fbk) to restore.</translation>
    </message>
</context>
</TS>
