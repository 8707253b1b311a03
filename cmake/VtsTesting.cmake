# vts_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable per unit of behaviour; each case is registered with CTest.
include(GoogleTest)
# Sanitized builds: the leak checker ignores only the engine client library's own allocations
# (libfbclient and the libtommath it uses); every other report fails the test. Child processes
# the tests start (the CLI) inherit these settings.
set(VTS_ENTORNO_PRUEBAS "QT_QPA_PLATFORM=offscreen;VTS_BUILD_DIR=${CMAKE_BINARY_DIR}")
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
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${VTS_ENTORNO_PRUEBAS}")
endfunction()
