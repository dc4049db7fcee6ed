# qelo_add_resource_table(<target> FILES <files...> [DEPENDS <targets...>])
# A static library holding the files as an embedded resource table in namespace BinaryData
# (header "BinaryData.h"). The table keeps the order of FILES.
function(qelo_add_resource_table target)
    cmake_parse_arguments(ARG "" "" "FILES;DEPENDS" ${ARGN})
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(list_file "${out_dir}/files.txt")
    file(MAKE_DIRECTORY "${out_dir}")
    string(REPLACE ";" "\n" list_content "${ARG_FILES}")
    file(GENERATE OUTPUT "${list_file}" CONTENT "${list_content}\n")

    string(MAKE_C_IDENTIFIER "qelo_res_${target}" symbol_prefix)
    add_custom_command(
        OUTPUT "${out_dir}/BinaryData.h" "${out_dir}/BinaryData.cpp"
        COMMAND qelo_resgen "${list_file}" "${out_dir}" BinaryData "${symbol_prefix}"
        DEPENDS qelo_resgen ${ARG_FILES} ${ARG_DEPENDS} "${list_file}"
        COMMENT "Generating resource table ${target}"
        VERBATIM)

    add_library(${target} STATIC "${out_dir}/BinaryData.cpp" "${out_dir}/BinaryData.h")
    target_include_directories(${target} PUBLIC "${out_dir}")
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()
