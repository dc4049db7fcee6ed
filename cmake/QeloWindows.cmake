# The Windows x64 VST3 bundles: the same CMake targets cross-built with MinGW-w64 (Release) in
# their own build tree, <build>/windows, as one step of the native build. The cross-build takes
# the native build's host tools (resource tables, artwork) and the static libraries of
# scripts/build-deps.sh. Also builds the Windows test programs of tests/windows there.

if(CMAKE_CROSSCOMPILING)
    # The plug-in modules keep their sections on page boundaries in the file too, so that a loader
    # can map them straight from the file: Wine otherwise reads every section in, which made
    # loading a bundle's 16 MB module take 40 to 70 ms, against 6 to 15 ms mapped.
    foreach(_win_product_dir products/tone products/rider)
        get_property(_win_targets DIRECTORY "${CMAKE_SOURCE_DIR}/${_win_product_dir}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(_win_target IN LISTS _win_targets)
            get_target_property(_win_type ${_win_target} TYPE)
            if(_win_type STREQUAL "MODULE_LIBRARY" OR _win_type STREQUAL "SHARED_LIBRARY")
                target_link_options(${_win_target} PRIVATE "LINKER:--file-alignment,4096")
            endif()
        endforeach()
    endforeach()

    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/windows/host" "${CMAKE_BINARY_DIR}/tests/windows/host")
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/windows/folders" "${CMAKE_BINARY_DIR}/tests/windows/folders")
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/windows/analyser" "${CMAKE_BINARY_DIR}/tests/windows/analyser")
    return()
endif()

set(QELO_WINDOWS_BUILD AUTO CACHE STRING
    "Cross-build the Windows VST3 bundles: AUTO (where MinGW-w64 and its libraries are), ON or OFF")
set_property(CACHE QELO_WINDOWS_BUILD PROPERTY STRINGS AUTO ON OFF)
cmake_host_system_information(RESULT _win_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(QELO_WINDOWS_JOBS ${_win_cores} CACHE STRING "Parallel jobs of the Windows cross-build")

set(QELO_WINDOWS_DIR "${CMAKE_BINARY_DIR}/windows")
set(QELO_WINDOWS_ENABLED OFF)

find_program(QELO_MINGW_CXX x86_64-w64-mingw32-g++-posix)
# The cross-build runs its FFT plan tool under Wine (lib/tqconv).
find_program(QELO_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
set(_win_missing "")
if(NOT QELO_MINGW_CXX)
    list(APPEND _win_missing "x86_64-w64-mingw32-g++-posix (g++-mingw-w64-x86-64-posix)")
endif()
if(NOT QELO_WINE64)
    list(APPEND _win_missing "wine64 (wine64)")
endif()
foreach(lib libpng16.a libjpeg.a libfftw3f.a)
    if(NOT EXISTS "${QELO_DEPS_DIR}/mingw64/lib/${lib}")
        list(APPEND _win_missing "${QELO_DEPS_DIR}/mingw64/lib/${lib} (scripts/build-deps.sh)")
    endif()
endforeach()

if(QELO_WINDOWS_BUILD STREQUAL "ON" AND _win_missing)
    list(JOIN _win_missing ", " _win_missing_text)
    message(FATAL_ERROR "The Windows build needs ${_win_missing_text}: run scripts/setup.sh")
elseif(QELO_WINDOWS_BUILD STREQUAL "ON" OR (QELO_WINDOWS_BUILD STREQUAL "AUTO" AND NOT _win_missing AND NOT QELO_SANITIZE AND NOT QELO_TSAN))
    set(QELO_WINDOWS_ENABLED ON)
endif()

if(NOT QELO_WINDOWS_ENABLED)
    message(STATUS "Windows VST3 bundles: not built")
    return()
endif()
message(STATUS "Windows VST3 bundles: built in ${QELO_WINDOWS_DIR}")

set(_win_tools_file "${CMAKE_BINARY_DIR}/qelo-host-tools.cmake")
set(_win_tools_content "")
foreach(tool qelo_resgen qelo_artwork_generator)
    string(APPEND _win_tools_content
        "add_executable(${tool} IMPORTED GLOBAL)\n"
        "set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION \"$<TARGET_FILE:${tool}>\")\n")
endforeach()
file(GENERATE OUTPUT "${_win_tools_file}" CONTENT "${_win_tools_content}")

# Where the cross-build puts the bundles (JUCE's artefact layout) and the test host.
set(QELO_WINDOWS_OMBREL_VST3 "${QELO_WINDOWS_DIR}/products/rider/Ombrel_artefacts/Release/VST3/Ombrel.vst3")
set(QELO_WINDOWS_QELOTONE_VST3 "${QELO_WINDOWS_DIR}/products/tone/QeloTone_artefacts/Release/VST3/Qelo Tone.vst3")
set(QELO_WINDOWS_HOST "${QELO_WINDOWS_DIR}/tests/windows/host/qelo_vst3_host.exe")
set(QELO_WINDOWS_FOLDERS_CHECK "${QELO_WINDOWS_DIR}/tests/windows/folders/qelo_known_folders_check.exe")
set(QELO_WINDOWS_ANALYSER_CHECK "${QELO_WINDOWS_DIR}/tests/windows/analyser/qelo_analyser_start_check.exe")

include(ExternalProject)
ExternalProject_Add(qelo_windows
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${QELO_WINDOWS_DIR}"
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
        "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchains/x86_64-w64-mingw32.cmake"
        -DCMAKE_BUILD_TYPE=Release
        "-DJUCE_DIR=${JUCE_DIR}"
        "-DQELO_HOST_TOOLS=${_win_tools_file}"
        "-DQELO_DEPS_DIR=${QELO_DEPS_DIR}"
        "-DQELO_WINE64=${QELO_WINE64}"
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${QELO_WINDOWS_DIR}" --parallel ${QELO_WINDOWS_JOBS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS
        "${QELO_WINDOWS_OMBREL_VST3}/Contents/x86_64-win/Ombrel.vst3"
        "${QELO_WINDOWS_QELOTONE_VST3}/Contents/x86_64-win/Qelo Tone.vst3"
        "${QELO_WINDOWS_HOST}"
        "${QELO_WINDOWS_FOLDERS_CHECK}"
        "${QELO_WINDOWS_ANALYSER_CHECK}"
    DEPENDS qelo_resgen qelo_artwork_generator
    USES_TERMINAL_BUILD ON)
