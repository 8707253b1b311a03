<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>vts::TModeloTerminales</name>
    <message>
        <location filename="../../presentacion/ModeloTerminales.cpp" line="+150"/>
        <source>Último contacto correcto: %1</source>
        <translation>Last successful contact: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sin contacto correcto registrado</source>
        <translation>No successful contact recorded</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Marcajes pendientes de enviar: %1</source>
        <translation>Punches waiting to be sent: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Marcajes rechazados por VelTiempo: %1 (Buscar marcajes, estado Error)</source>
        <translation>Punches refused by VelTiempo: %1 (punch search, state Error)</translation>
    </message>
</context>
<context>
    <name>vts::ui::FallosOperador</name>
    <message>
        <location filename="../FallosOperador.cpp" line="+30"/>
        <source>Otro programa está cambiando esos mismos datos. Vuelva a intentarlo en unos segundos.</source>
        <translation>Another program is changing the same data. Try again in a few seconds.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>No se ha podido leer o guardar en la base de datos.</source>
        <translation>The database could not be read or written.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>La respuesta del servicio VelTiempo no se puede leer.</source>
        <translation>The VelTiempo service&apos;s answer cannot be read.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No hay memoria suficiente para terminar la operación.</source>
        <translation>There is not enough memory to finish the operation.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Error inesperado.</source>
        <translation>Unexpected error.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>El detalle está en el registro de VelTiempoSync.</source>
        <translation>The details are in the VelTiempoSync log.</translation>
    </message>
</context>
<context>
    <name>vts::ui::TAvisosBandeja</name>
    <message>
        <location filename="../Bandeja.cpp" line="+68"/>
        <source>VelTiempoSync: terminales con error:</source>
        <translation>VelTiempoSync: terminals in error:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>VelTiempoSync: la última sincronización ha fallado</source>
        <translation>VelTiempoSync: the last synchronisation failed</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Error en los terminales:</source>
        <translation>Terminals in error:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sin contacto durante tres periodos de sincronización: %1</source>
        <translation>Not reached for three synchronisation periods: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>El motivo está en el registro de VelTiempoSync.</source>
        <translation>The reason is in the VelTiempoSync log.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>VelTiempoSync: no se ha podido sincronizar</source>
        <translation>VelTiempoSync: synchronisation failed</translation>
    </message>
</context>
<context>
    <name>vts::ui::TfrMain</name>
    <message>
        <location filename="../Main.cpp" line="+367"/>
        <source>No se ha podido sincronizar. El motivo está en el registro de VelTiempoSync.</source>
        <translation>The synchronisation failed. The reason is in the VelTiempoSync log.</translation>
    </message>
</context>
<context>
    <name>vts::ui::TfrmBuscarMarcajes</name>
    <message>
        <location filename="../BuscarMarcajes.cpp" line="+190"/>
        <source>Reenvío terminado: VelTiempo ha aceptado todos los marcajes.</source>
        <translation>Resend finished: VelTiempo accepted every punch.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Reenvío terminado. Marcajes que VelTiempo sigue rechazando: %1</source>
        <translation>Resend finished. Punches VelTiempo still refuses: %1</translation>
    </message>
</context>
<context>
    <name>vts::ui::TfrmDescargarTodosMarcajes</name>
    <message>
        <location filename="../DescargarTodosMarcajes.cpp" line="+101"/>
        <source>No se ha podido completar la descarga. El motivo está en el registro de VelTiempoSync.</source>
        <translation>The download could not be completed. The reason is in the VelTiempoSync log.</translation>
    </message>
</context>
</TS>
