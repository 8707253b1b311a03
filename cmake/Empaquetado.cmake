# Installation rules and the Debian package (cpack -G DEB).
#
# Layout: programs in bin/, the schema script in share/veltiemposync/, the embedded engine's root
# in lib/veltiemposync/firebird/ (our firebird.conf choosing Classic mode, the rest linked to the
# system's Firebird 3 engine), the systemd unit, the desktop and autostart entries and the icon;
# the settings template in /etc/veltiemposync/. The build tree gets the same engine root, so the
# programs in build/bin/ run the way the installed ones do.
# The usual places of a Debian program (the package is always built with this prefix, see
# scripts/package.sh; `cmake --install build --prefix DIR` puts a copy elsewhere).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Installation prefix" FORCE)
endif()
include(GNUInstallDirs)
set(VTS_FIREBIRD_SISTEMA "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/3.0"
    CACHE PATH "Root of the system's Firebird 3 embedded engine (plugins, intl, messages)")
set(VTS_ENLACES_MOTOR plugins intl plugins.conf firebird.msg)
set(VTS_PAQUETE ${CMAKE_SOURCE_DIR}/packaging)

# The engine root of the build tree: build/lib/veltiemposync/firebird, found from build/bin.
set(raizBuild ${CMAKE_BINARY_DIR}/lib/veltiemposync/firebird)
file(MAKE_DIRECTORY ${raizBuild})
configure_file(${VTS_PAQUETE}/firebird/firebird.conf ${raizBuild}/firebird.conf COPYONLY)
foreach(e ${VTS_ENLACES_MOTOR})
    file(CREATE_LINK ${VTS_FIREBIRD_SISTEMA}/${e} ${raizBuild}/${e} SYMBOLIC)
endforeach()

file(STRINGS ${CMAKE_SOURCE_DIR}/src/core/version/Version.h lineaVersion REGEX "[0-9][0-9][0-9][0-9]\\.[0-9][0-9]\\.[0-9][0-9]")
string(REGEX MATCH "[0-9][0-9][0-9][0-9]\\.[0-9][0-9]\\.[0-9][0-9]" VTS_VERSION "${lineaVersion}")
set(VTS_BIN ${CMAKE_INSTALL_FULL_BINDIR})
set(generados ${CMAKE_BINARY_DIR}/packaging)
configure_file(${VTS_PAQUETE}/veltiemposync.service.in ${generados}/veltiemposync.service @ONLY)
configure_file(${VTS_PAQUETE}/veltiemposync-copia.service.in ${generados}/veltiemposync-copia.service @ONLY)
configure_file(${VTS_PAQUETE}/veltiemposync.desktop.in ${generados}/veltiemposync.desktop @ONLY)
configure_file(${VTS_PAQUETE}/veltiemposync-autostart.desktop.in ${generados}/veltiemposync-autostart.desktop @ONLY)

install(TARGETS veltiemposync-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/src/core/schema/VelTiempoSync.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/veltiemposync)
install(FILES ${VTS_PAQUETE}/firebird/firebird.conf DESTINATION lib/veltiemposync/firebird)
install(CODE "
    set(raiz \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/veltiemposync/firebird\")
    foreach(e ${VTS_ENLACES_MOTOR})
        message(STATUS \"Linking: \${raiz}/\${e}\")
        file(CREATE_LINK ${VTS_FIREBIRD_SISTEMA}/\${e} \${raiz}/\${e} SYMBOLIC)
    endforeach()")
install(FILES ${generados}/veltiemposync.service DESTINATION lib/systemd/system)
install(FILES ${generados}/veltiemposync-copia.service ${VTS_PAQUETE}/veltiemposync-copia.timer DESTINATION lib/systemd/system)
install(FILES ${VTS_PAQUETE}/veltiemposync.tmpfiles DESTINATION lib/tmpfiles.d RENAME veltiemposync.conf)
install(FILES ${VTS_PAQUETE}/VelTiempoSync.ini DESTINATION /etc/veltiemposync)
install(FILES ${CMAKE_SOURCE_DIR}/docs/servicio.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltiemposync)

# What an administrator looks for beside the programs: the copyright file, the package's changelog,
# the manual pages (compressed as Debian's tools leave them: gzip -9n, no name nor time stamp, so
# the same sources give the same bytes) and the CLI's completion for bash.
function(vts_comprimido entrada salida)
    execute_process(COMMAND gzip -9nc ${entrada} OUTPUT_FILE ${salida} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
configure_file(${VTS_PAQUETE}/debian/changelog ${generados}/changelog.Debian COPYONLY)
vts_comprimido(${generados}/changelog.Debian ${generados}/changelog.Debian.gz)
install(FILES ${VTS_PAQUETE}/debian/copyright ${generados}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltiemposync)
set(manuales veltiemposync-cli.1)
if(TARGET VelTiempoSync)
    list(APPEND manuales VelTiempoSync.1)
endif()
foreach(m ${manuales})
    configure_file(${VTS_PAQUETE}/man/${m} ${generados}/${m} @ONLY)
    vts_comprimido(${generados}/${m} ${generados}/${m}.gz)
    install(FILES ${generados}/${m}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${VTS_PAQUETE}/veltiemposync-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME veltiemposync-cli)
if(TARGET VelTiempoSync)
    install(TARGETS VelTiempoSync RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${generados}/veltiemposync.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # Not in /etc/xdg/autostart: the operator enables it by copying it to ~/.config/autostart.
    install(FILES ${generados}/veltiemposync-autostart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/veltiemposync/autostart
            RENAME veltiemposync.desktop)
    install(FILES ${VTS_PAQUETE}/veltiemposync.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # The software centres' description of the desktop entry (AppStream).
    install(FILES ${VTS_PAQUETE}/veltiemposync.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
            RENAME com.veltiempo.VelTiempoSync.metainfo.xml)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltiemposync)
set(CPACK_PACKAGE_VERSION ${VTS_VERSION})
# The package's own revision of the program's version; packaging/debian/changelog names both.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT "VelTiempo <soporte@veltiempo.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Synchroniser of time-attendance punches: Anviz terminals to VelTiempo")
# The summary becomes the first line; CPack indents the rest as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VelTiempoSync downloads the punches of Anviz clocking terminals
(TCP/IP, serial line or USB), keeps them in an embedded Firebird store and
sends them in batches to the VelTiempo web service, never losing a punch nor
sending one twice.

The package holds the service (veltiemposync.service, run as the system user
veltiemposync), the command line program veltiemposync-cli and the desktop
program VelTiempoSync.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.veltiempo.com/")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The engine is a plugin loaded at run time, which the library scan cannot see; the daily backup
# runs the engine's gbak (firebird3.0-utils, which also brings the sql command's isql-fb).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core (>= 3.0), firebird3.0-utils, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VTS_PAQUETE}/debian/postinst ${VTS_PAQUETE}/debian/prerm ${VTS_PAQUETE}/debian/postrm
    ${VTS_PAQUETE}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs are stripped; their debug information goes to veltiemposync-dbgsym (a .ddeb, found by
# the debuggers through its build ids), installed only where a crash is to be read.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
