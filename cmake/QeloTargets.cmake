# Compile settings of the project's own code.
add_library(qelo_warnings INTERFACE)
target_compile_options(qelo_warnings INTERFACE -Wall -Wextra)

# qelo_add_library(<name> DIRS <source dirs...> LINKS <targets...>)
# A layer of the code base: one static library built from the sources of its folders.
function(qelo_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;LINKS;SOURCES" ${ARGN})
    set(sources ${ARG_SOURCES})
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE qelo_warnings)
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()
