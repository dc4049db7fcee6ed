# qelo_add_resource_table(<target> FILES <files...> [DEPENDS <targets...>])
# An object library holding the files as an embedded resource table in namespace BinaryData
# (header "BinaryData.h"). The table keeps the order of FILES. It is an object library because the
# framework refers to the table of whatever product it is linked into: link it directly into the
# final executable or plug-in module (qelo_link_resources_to_plugin), never into an archive.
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

    add_library(${target} OBJECT "${out_dir}/BinaryData.cpp" "${out_dir}/BinaryData.h")
    target_include_directories(${target} PUBLIC "${out_dir}")
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()

# qelo_link_resources_to_plugin(<plug-in target> <resource table>)
# Links the table into every format module of a plug-in (VST3, AAX), with the link settings of a
# module that is installed on its own (qelo_link_bundle_settings).
function(qelo_link_resources_to_plugin plugin table)
    get_target_property(formats ${plugin} JUCE_ACTIVE_PLUGIN_TARGETS)
    foreach(format_target IN LISTS formats)
        target_link_libraries(${format_target} PRIVATE ${table})
        qelo_link_bundle_settings(${format_target})
    endforeach()
    target_include_directories(${plugin} PRIVATE $<TARGET_PROPERTY:${table},INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()
