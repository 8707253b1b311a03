# Debian's SOCI ships neither a CMake config nor a pkg-config file: find the core and Firebird
# backend libraries and their headers by hand. Defines the imported target SOCI::firebird.
find_path(SOCI_INCLUDE_DIR soci/soci.h)
find_path(FIREBIRD_INCLUDE_DIR ibase.h PATH_SUFFIXES firebird)
find_library(SOCI_CORE_LIBRARY NAMES soci_core)
find_library(SOCI_FIREBIRD_LIBRARY NAMES soci_firebird)
find_library(FBCLIENT_LIBRARY NAMES fbclient)
find_path(Boost_HEADERS_DIR boost/optional.hpp)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SOCI REQUIRED_VARS SOCI_INCLUDE_DIR FIREBIRD_INCLUDE_DIR SOCI_CORE_LIBRARY
                                  SOCI_FIREBIRD_LIBRARY FBCLIENT_LIBRARY Boost_HEADERS_DIR)

if(SOCI_FOUND AND NOT TARGET SOCI::firebird)
    add_library(SOCI::firebird INTERFACE IMPORTED)
    set_target_properties(SOCI::firebird PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${SOCI_INCLUDE_DIR};${FIREBIRD_INCLUDE_DIR};${Boost_HEADERS_DIR}"
        INTERFACE_LINK_LIBRARIES "${SOCI_FIREBIRD_LIBRARY};${SOCI_CORE_LIBRARY};${FBCLIENT_LIBRARY};${CMAKE_DL_LIBS}")
endif()
