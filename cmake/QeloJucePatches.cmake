# Fixes inside JUCE: each module with patch files in cmake/juce-patches/<module>/ (applied in
# name order with `patch -p1` from the module's folder) is copied into the build tree and patched
# there; JUCE's module targets are then pointed at a module folder in the build tree that holds the
# patched copies and links to the untouched modules, so every include of a module sees one copy.
# Without patch files nothing changes.

set(_qelo_patch_root "${CMAKE_CURRENT_LIST_DIR}/juce-patches")
file(GLOB _qelo_patch_files CONFIGURE_DEPENDS "${_qelo_patch_root}/*/*.patch")
if(NOT _qelo_patch_files)
    return()
endif()

find_program(QELO_PATCH_PROGRAM patch REQUIRED)
set(_qelo_juce_overlay "${CMAKE_BINARY_DIR}/juce-modules")
file(MAKE_DIRECTORY "${_qelo_juce_overlay}")

file(GLOB _qelo_juce_module_dirs LIST_DIRECTORIES true "${JUCE_MODULES_DIR}/juce_*")
foreach(module_dir IN LISTS _qelo_juce_module_dirs)
    get_filename_component(module "${module_dir}" NAME)
    set(target "${_qelo_juce_overlay}/${module}")
    file(GLOB patches "${_qelo_patch_root}/${module}/*.patch")

    if(NOT patches)
        if(NOT IS_SYMLINK "${target}")
            file(REMOVE_RECURSE "${target}")
            file(CREATE_LINK "${module_dir}" "${target}" SYMBOLIC)
        endif()
        continue()
    endif()

    # Re-copy only when the patches change.
    list(SORT patches)
    set(key "")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        string(APPEND key "${patch} ${hash}\n")
    endforeach()
    set(stamp "${target}/.qelo-patches")
    if(EXISTS "${stamp}" AND NOT IS_SYMLINK "${target}")
        file(READ "${stamp}" old_key)
        if(old_key STREQUAL key)
            continue()
        endif()
    endif()

    file(REMOVE_RECURSE "${target}")
    file(COPY "${module_dir}" DESTINATION "${_qelo_juce_overlay}")
    foreach(patch IN LISTS patches)
        execute_process(
            COMMAND "${QELO_PATCH_PROGRAM}" -p1 --batch --forward --silent -i "${patch}"
            WORKING_DIRECTORY "${target}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "JUCE patch ${patch} does not apply to ${module_dir}:\n${output}")
        endif()
    endforeach()
    file(WRITE "${stamp}" "${key}")
    message(STATUS "JUCE module ${module}: patched copy in ${target}")
endforeach()

# Every target that JUCE's find_package made from the modules' folder.
set(_qelo_juce_targets juce_audio_plugin_client_utils)
foreach(module_dir IN LISTS _qelo_juce_module_dirs)
    get_filename_component(module "${module_dir}" NAME)
    list(APPEND _qelo_juce_targets ${module})
endforeach()
foreach(kind AAX AU AUv3 LV2 Standalone Unity VST VST3)
    list(APPEND _qelo_juce_targets juce_audio_plugin_client_${kind})
endforeach()

foreach(target IN LISTS _qelo_juce_targets)
    if(NOT TARGET ${target})
        continue()
    endif()
    foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(values ${target} ${property})
        if(values)
            string(REPLACE "${JUCE_MODULES_DIR}" "${_qelo_juce_overlay}" values "${values}")
            set_target_properties(${target} PROPERTIES ${property} "${values}")
        endif()
    endforeach()
endforeach()
