# vts_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable per unit of behaviour; each case is registered with CTest.
#
# Every case requires the fixture that builds the new store once per CTest run (tests/support);
# the tests copy it from VTS_PLANTILLA_BD instead of running the schema script again. Run on its
# own, a test program builds its own copy once.
include(GoogleTest)
set(VTS_PLANTILLA_BD ${CMAKE_BINARY_DIR}/tests/plantilla/VelTiempoSync.gdb)
# Sanitized builds: the leak checker ignores only the engine client library's own allocations
# (libfbclient and the libtommath it uses); every other report fails the test. Child processes
# the tests start (the CLI) inherit these settings.
# The locale is fixed so that texts and dates do not follow the developer's language.
set(VTS_ENTORNO_PRUEBAS
    "QT_QPA_PLATFORM=offscreen;VTS_BUILD_DIR=${CMAKE_BINARY_DIR};VTS_PLANTILLA_BD=${VTS_PLANTILLA_BD};LC_ALL=C.UTF-8;LANGUAGE=")
if(VTS_SANITIZE)
    set(_supr ${CMAKE_SOURCE_DIR}/tests/sanitizers)
    list(APPEND VTS_ENTORNO_PRUEBAS
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
        "LSAN_OPTIONS=suppressions=${_supr}/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${_supr}/ubsan.supp")
endif()
function(vts_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vts_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    if(TARGET vts-plantilla-bd)
        add_dependencies(${T_NAME} vts-plantilla-bd)
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
        PROPERTIES
            ENVIRONMENT "${VTS_ENTORNO_PRUEBAS}"
            FIXTURES_REQUIRED vts_plantilla_bd)
endfunction()
