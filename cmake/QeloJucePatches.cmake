# Fixes to JUCE's own modules. Each module named below is copied into the build tree, its patch
# files are applied to the copy in the order given (patch -p1 inside the module's folder), and the
# whole build uses the copy in place of the installed module: its sources and its headers. The
# patches live in cmake/juce-patches/<module>/. Include this file after find_package(JUCE) and
# before any target that uses JUCE is made.

set(QELO_JUCE_PATCHED_MODULES_DIR "${CMAKE_BINARY_DIR}/juce-patched")

# qelo_patch_juce_module(<module> <patch files...>)
function(qelo_patch_juce_module module)
    set(original "${JUCE_MODULES_DIR}/${module}")
    set(copy "${QELO_JUCE_PATCHED_MODULES_DIR}/${module}")
    if(NOT IS_DIRECTORY "${original}")
        message(FATAL_ERROR "JUCE module ${module} not found in ${JUCE_MODULES_DIR}")
    endif()

    # The copy is made again when the patches or JUCE change.
    set(stamp_text "JUCE ${JUCE_VERSION}\n")
    foreach(patch IN LISTS ARGN)
        file(SHA256 "${patch}" hash)
        string(APPEND stamp_text "${patch} ${hash}\n")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
    endforeach()
    set(stamp "${QELO_JUCE_PATCHED_MODULES_DIR}/${module}.stamp")
    set(old_stamp_text "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" old_stamp_text)
    endif()

    if(NOT IS_DIRECTORY "${copy}" OR NOT old_stamp_text STREQUAL stamp_text)
        file(REMOVE_RECURSE "${copy}" "${stamp}")
        file(COPY "${original}" DESTINATION "${QELO_JUCE_PATCHED_MODULES_DIR}")
        foreach(patch IN LISTS ARGN)
            execute_process(COMMAND patch -p1 --forward --batch -d "${copy}" -i "${patch}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE "${copy}")
                message(FATAL_ERROR "Patch ${patch} does not apply to JUCE's ${module}:\n${output}")
            endif()
        endforeach()
        file(WRITE "${stamp}" "${stamp_text}")
    endif()

    # The module's targets compile the copy's sources, and every JUCE target finds the copies
    # ahead of the installed modules.
    get_directory_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}" BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()

        get_target_property(sources ${target} INTERFACE_SOURCES)
        if(sources)
            string(REPLACE "${original}/" "${copy}/" sources "${sources}")
            set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
        endif()

        get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if(includes)
            string(REPLACE "${original}/" "${copy}/" includes "${includes}")
            if("${JUCE_MODULES_DIR}" IN_LIST includes AND NOT "${QELO_JUCE_PATCHED_MODULES_DIR}" IN_LIST includes)
                list(PREPEND includes "${QELO_JUCE_PATCHED_MODULES_DIR}")
            endif()
            set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${includes}")
        endif()
    endforeach()
endfunction()

set(_qelo_juce_patches "${CMAKE_CURRENT_LIST_DIR}/juce-patches")

qelo_patch_juce_module(juce_audio_processors
    "${_qelo_juce_patches}/juce_audio_processors/vst3-client-mapping-by-reference.patch")
