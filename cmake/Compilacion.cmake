# How the tree compiles and links quickly: a faster linker, and precompiled headers for the
# standard library, Qt and GoogleTest built once and reused by every test unit (cmake/VtsTesting),
# and for the desktop program's library. The other libraries' units are small: loading a header
# of the standard library and Qt Core costs them about as much as it saves.
#
# GCC checks a precompiled header before it uses it: one built with a definition the unit lacks, or
# without one the headers test and the unit has, is set aside with a -Winvalid-pch warning and the
# headers are read instead (slower, never wrong). Each shared header is therefore built with only
# the definitions all its users have. Clang (the fuzzing build) refuses such a header with an
# error instead, so precompiled headers are GCC's only.
option(VTS_PCH "Precompiled headers for the standard library, Qt and GoogleTest (GCC only)" ON)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(VTS_PCH OFF)
endif()

# Unity builds: the units of a library or program are compiled a few at a time as one translation
# unit (VTS_UNITY_LOTE_BIBLIOTECAS per batch), and so are the test units of a directory that
# compile alike (VTS_UNITY_LOTE per batch, cmake/VtsTesting.cmake), so that the standard library's,
# Qt's, SOCI's and GoogleTest's headers are parsed and their templates instantiated and compiled
# once per batch instead of once per unit: that is most of what a unit costs. A file whose
# file-scope names clash with another file of its target is compiled alone
# (SKIP_UNITY_BUILD_INCLUSION in its directory's CMakeLists.txt). -DVTS_UNITY=OFF compiles every
# unit alone, for rebuilding one unit after an edit.
option(VTS_UNITY "Compile the libraries', programs' and tests' units in batches (unity builds)" ON)
set(VTS_UNITY_LOTE 6 CACHE STRING "Test units per unity batch")
set(VTS_UNITY_LOTE_BIBLIOTECAS 8 CACHE STRING "Library and program units per unity batch")
# vts_por_lotes(ON|OFF): whether the targets defined after it (in this directory and those added
# after it) are compiled in batches.
macro(vts_por_lotes valor)
    if(VTS_UNITY)
        set(CMAKE_UNITY_BUILD ${valor})
        set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VTS_UNITY_LOTE_BIBLIOTECAS})
    endif()
endmacro()

# The test code is compiled for debugging, not for speed: -Og -g1 (line tables, enough for a
# backtrace and the sanitizers' reports) costs less than half the compilation of -O2 -g, and the
# tests spend their time in the libraries, the engine and the programs they start, which keep the
# build type's flags (the package is built from the same tree). Applied to every target under
# tests/ and to the tests' precompiled headers alike (GCC sets aside a precompiled header built
# with other optimisation). -DVTS_OPCIONES_PRUEBAS= compiles the tests like the rest.
set(VTS_OPCIONES_PRUEBAS "-Og;-g1" CACHE STRING "Compiler options of the test code, after the build type's")

# lld links the test programs and their debug information several times faster than ld.bfd; gold
# is the fallback (binutils). The build id stays the 20-byte one ld.bfd writes, which the -dbgsym
# package's file names are made of.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VTS_LINKER_LLD)
if(VTS_LINKER_LLD)
    add_link_options(-fuse-ld=lld -Wl,--build-id=sha1)
else()
    check_linker_flag(CXX -fuse-ld=gold VTS_LINKER_GOLD)
    if(VTS_LINKER_GOLD)
        add_link_options(-fuse-ld=gold)
    endif()
endif()

# ccache caches units built with a precompiled header only when told that the header's definitions
# and times may be trusted, and sees the header through -fpch-preprocess (given to those units
# alone, so that the others' commands, and their cache entries, stay as they were).
set(VTS_PCH_OPCIONES)
if(VTS_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CMAKE_CXX_COMPILER_LAUNCHER})
    set(VTS_PCH_OPCIONES -fpch-preprocess)
endif()

# vts_precompilar(PCH target...): the targets that exist reuse the precompiled header of PCH.
function(vts_precompilar pch)
    if(NOT VTS_PCH)
        return()
    endif()
    foreach(t IN LISTS ARGN)
        if(TARGET ${t})
            target_precompile_headers(${t} REUSE_FROM ${pch})
            target_compile_options(${t} PRIVATE ${VTS_PCH_OPCIONES})
        endif()
    endforeach()
endfunction()
