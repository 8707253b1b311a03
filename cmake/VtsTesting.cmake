# vts_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable per unit of behaviour; each case is registered with CTest.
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
# Registers every case of a test program with CTest, after the fixture that builds the store.
function(vts_registrar_pruebas nombre)
    if(TARGET vts-plantilla-bd)
        add_dependencies(${nombre} vts-plantilla-bd)
    endif()
    gtest_discover_tests(${nombre} DISCOVERY_TIMEOUT 60
        PROPERTIES
            ENVIRONMENT "${VTS_ENTORNO_PRUEBAS}"
            FIXTURES_REQUIRED vts_plantilla_bd)
endfunction()

function(vts_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vts_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    vts_registrar_pruebas(${T_NAME})
endfunction()
