# wixen_library(<target> DEPS <targets...> [EXCLUDE <file names...>])
# Builds every .cpp of the calling folder (top level only, less the files
# named after EXCLUDE) into a static library whose headers are reached as
# "<folder>/<Header>.h" from src/. The sources are globbed so that new files
# join their library by being placed in its folder.
function(wixen_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h *.qrc)
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "/${excluded}$")
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()
