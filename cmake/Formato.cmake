# `format` applies the repository's .clang-format to every C++ file under version control;
# `check-format` fails, listing the files, when one of them does not follow it.
find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
find_package(Git QUIET)
if(CLANG_FORMAT AND GIT_FOUND)
    set(_vts_lista_fuentes ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} ls-files -z -- "*.cpp" "*.h")
    add_custom_target(format
        COMMAND ${_vts_lista_fuentes} | xargs -0 -r ${CLANG_FORMAT} -i
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "Formatting the C++ sources"
        VERBATIM)
    add_custom_target(check-format
        COMMAND ${_vts_lista_fuentes} | xargs -0 -r ${CLANG_FORMAT} --dry-run --Werror
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "Checking the C++ sources against .clang-format"
        VERBATIM)
endif()
