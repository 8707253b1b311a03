# vts_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A unit of behaviour. Its sources become the object library `name`, which keeps the unit's own
# definitions, include directories and dependencies (target_compile_definitions(name ...),
# add_dependencies(name ...) work as on a program); the units of one directory are linked into one
# test program, bin/vts-pruebas-<directory>, so that a directory costs one link and one test
# discovery instead of one per unit. Each case is registered with CTest under its own name
# (Suite.Case), so `ctest -R` runs any of them alone; the program runs one with
# --gtest_filter=Suite.Case.
#
# Every case requires the fixture that builds the new store once per CTest run (tests/support);
# the tests copy it from the build tree instead of running the schema script again. Run on its
# own, a test program builds its own copy once.
include(GoogleTest)
set(VTS_PLANTILLA_BD ${CMAKE_BINARY_DIR}/tests/plantilla/VelTiempoSync.gdb)
# The environment of every discovered test: one variable only, because the discovered tests'
# properties lose a list's separators on the way. The rest is derived from it (tests/support) or
# built in (the offscreen platform in tests/ui/main_ui.cpp, the sanitizer settings in
# tests/sanitizers/Predeterminados.cpp).
set(VTS_ENTORNO_PRUEBAS "VTS_BUILD_DIR=${CMAKE_BINARY_DIR}")

# The precompiled header every test unit shares (GoogleTest and the standard library). It is
# built once, by vts_pch_pruebas, with only the definitions every unit also has: GCC refuses a
# precompiled header whose definitions differ (-Winvalid-pch says so) and then reads the headers.
if(VTS_PCH)
    add_library(vts_pch_pruebas OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Vacio.cpp)
    target_link_libraries(vts_pch_pruebas PRIVATE GTest::gtest)
    target_precompile_headers(vts_pch_pruebas PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/Pruebas.h)
endif()

# Registers every case of a test program with CTest, after the fixture that builds the store (or
# after FIXTURE, a fixture that itself requires the store's), labelled with the test directory's
# name (`ctest -L cli` runs tests/cli).
function(vts_registrar_pruebas nombre)
    cmake_parse_arguments(R "" "FIXTURE" "" ${ARGN})
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME directorio)
    if(NOT R_FIXTURE)
        set(R_FIXTURE vts_plantilla_bd)
    endif()
    if(TARGET vts-plantilla-bd)
        add_dependencies(${nombre} vts-plantilla-bd)
    endif()
    # A directory's program holds many units: the discovery's bound is per program.
    gtest_discover_tests(${nombre} DISCOVERY_TIMEOUT 120
        PROPERTIES
            ENVIRONMENT "${VTS_ENTORNO_PRUEBAS}"
            FIXTURES_REQUIRED ${R_FIXTURE}
            LABELS ${directorio})
endfunction()

# vts_unidad_prueba(NAME name SOURCES ... LIBS ... [MAIN source] [FIXTURE fixture] [PCH target])
# The unit `name` as an object library, linked into its directory's program. The program is made
# by the directory's first unit, which also says its main (default: GoogleTest's; MAIN is compiled
# with that unit) and the CTest fixture its cases require (default: the store template's). A
# source that an earlier unit of the directory already compiles (a shared helper, MAIN) is
# compiled once. PCH names the precompiled header to reuse (default: vts_pch_pruebas).
function(vts_unidad_prueba)
    cmake_parse_arguments(T "" "NAME;MAIN;FIXTURE;PCH" "SOURCES;LIBS" ${ARGN})
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME directorio)
    set(programa vts-pruebas-${directorio})
    get_property(vistos DIRECTORY PROPERTY VTS_FUENTES_PRUEBAS)
    set(fuentes)
    foreach(f IN LISTS T_SOURCES T_MAIN)
        cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE ruta)
        if(NOT ruta IN_LIST vistos)
            list(APPEND fuentes ${ruta})
            list(APPEND vistos ${ruta})
            set_property(DIRECTORY APPEND PROPERTY VTS_FUENTES_PRUEBAS ${ruta})
        endif()
    endforeach()
    add_library(${T_NAME} OBJECT ${fuentes})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vts_test_support GTest::gtest GTest::gmock)
    if(NOT T_PCH)
        set(T_PCH vts_pch_pruebas)
    endif()
    vts_precompilar(${T_PCH} ${T_NAME})
    if(NOT TARGET ${programa})
        add_executable(${programa})
        if(NOT T_MAIN)
            target_link_libraries(${programa} PRIVATE GTest::gtest_main)
        endif()
        vts_registrar_pruebas(${programa} FIXTURE ${T_FIXTURE})
    endif()
    if(VTS_UNITY)
        # Compiled in its batch instead (vts_agrupar_unidades); `--target <unit>` still builds it alone.
        set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        get_property(unidades DIRECTORY PROPERTY VTS_UNIDADES_PRUEBAS)
        if(NOT unidades)
            cmake_language(DEFER CALL vts_agrupar_unidades)
        endif()
        set_property(DIRECTORY APPEND PROPERTY VTS_UNIDADES_PRUEBAS ${T_NAME})
    else()
        target_link_libraries(${programa} PRIVATE ${T_NAME})
    endif()
endfunction()

# Run once the directory's CMakeLists.txt is read, when every unit has its own definitions and
# dependencies: the units whose compilation is the same (definitions, options, include directories,
# precompiled header) become one object library, vts_lote_<directory>_<n>, built as a unity build
# of VTS_UNITY_LOTE sources per batch, with every library and dependency its units have. A unit
# with definitions of its own therefore has a batch of its own. A source with
# SKIP_UNITY_BUILD_INCLUSION (a helper whose name another unit of the batch also uses) is
# compiled alone inside its group.
function(vts_agrupar_unidades)
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME directorio)
    set(programa vts-pruebas-${directorio})
    get_property(unidades DIRECTORY PROPERTY VTS_UNIDADES_PRUEBAS)
    set(propiedades COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES PRECOMPILE_HEADERS_REUSE_FROM)
    set(claves)
    foreach(u IN LISTS unidades)
        set(clave)
        foreach(p IN LISTS propiedades)
            get_target_property(v ${u} ${p})
            string(APPEND clave "${p}=${v}|")
        endforeach()
        string(MD5 clave "${clave}")
        list(FIND claves ${clave} g)
        if(g EQUAL -1)
            list(LENGTH claves g)
            list(APPEND claves ${clave})
        endif()
        list(APPEND grupo_${g} ${u})
    endforeach()
    list(LENGTH claves n)
    math(EXPR ultimo "${n} - 1")
    foreach(g RANGE ${ultimo})
        set(lote vts_lote_${directorio}_${g})
        foreach(u IN LISTS grupo_${g})
            foreach(p SOURCES LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
                get_target_property(v ${u} ${p})
                if(v)
                    list(APPEND ${p} ${v})
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES SOURCES)
        add_library(${lote} OBJECT ${SOURCES})
        list(GET grupo_${g} 0 primera)
        foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
            get_target_property(v ${primera} ${p})
            if(v)
                set_property(TARGET ${lote} PROPERTY ${p} ${v})
            endif()
        endforeach()
        get_target_property(pch ${primera} PRECOMPILE_HEADERS_REUSE_FROM)
        if(pch)
            target_precompile_headers(${lote} REUSE_FROM ${pch})
        endif()
        set_target_properties(${lote} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VTS_UNITY_LOTE})
        # GCC takes a test file included by the batch for a header, and a fixture in its anonymous
        # namespace for one every includer would see: it warns of each case's class.
        target_compile_options(${lote} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        if(LINK_LIBRARIES)
            list(REMOVE_DUPLICATES LINK_LIBRARIES)
            target_link_libraries(${lote} PRIVATE ${LINK_LIBRARIES})
        endif()
        if(MANUALLY_ADDED_DEPENDENCIES)
            list(REMOVE_DUPLICATES MANUALLY_ADDED_DEPENDENCIES)
            add_dependencies(${lote} ${MANUALLY_ADDED_DEPENDENCIES})
        endif()
        target_link_libraries(${programa} PRIVATE ${lote})
        foreach(p SOURCES LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
            unset(${p})
        endforeach()
    endforeach()
endfunction()

function(vts_add_test)
    vts_unidad_prueba(${ARGN})
endfunction()
