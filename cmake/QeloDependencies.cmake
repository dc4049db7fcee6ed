# The third-party libraries the plug-ins link, as imported targets:
#   qelo::png, qelo::jpeg   image decoding under JUCE (Debian's JUCE has no bundled copies)
#   qelo::fftw3f            the FFT kit's transforms
#   qelo::zlib              compressed streams under JUCE
#
# The bundles are installed on machines without our build's libraries: libpng, libjpeg and FFTW
# are linked statically. On Linux zlib stays shared, as does freetype, which JUCE's graphics module
# links itself (every desktop has both). For Windows everything is static.
# scripts/build-deps.sh builds what Debian lacks into QELO_DEPS_DIR.

set(QELO_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps" CACHE PATH
    "Static libraries built by scripts/build-deps.sh (scripts/setup.sh runs it)")

if(WIN32)
    set(_qelo_deps_prefix "${QELO_DEPS_DIR}/mingw64")
else()
    set(_qelo_deps_prefix "${QELO_DEPS_DIR}/linux")
endif()

# _qelo_static_library(<target> <file> <include dir>)
function(_qelo_static_library target file include_dir)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "${file} is missing: run scripts/setup.sh, which builds it into ${QELO_DEPS_DIR}")
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION "${file}"
        INTERFACE_INCLUDE_DIRECTORIES "${include_dir}")
endfunction()

_qelo_static_library(qelo_png "${_qelo_deps_prefix}/lib/libpng16.a" "${_qelo_deps_prefix}/include")
_qelo_static_library(qelo_jpeg "${_qelo_deps_prefix}/lib/libjpeg.a" "${_qelo_deps_prefix}/include")

if(WIN32)
    set(_qelo_mingw_sysroot "/usr/${QELO_MINGW_TRIPLE}")
    _qelo_static_library(qelo_fftw3f "${_qelo_deps_prefix}/lib/libfftw3f.a" "${_qelo_deps_prefix}/include")
    _qelo_static_library(qelo_zlib "${_qelo_mingw_sysroot}/lib/libz.a" "${_qelo_mingw_sysroot}/include")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QELO_ZLIB REQUIRED IMPORTED_TARGET zlib)

    # Debian's static FFTW is position-independent, so a bundle can carry it.
    find_path(QELO_FFTW_INCLUDE_DIR fftw3.h REQUIRED)
    find_library(QELO_FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)
    _qelo_static_library(qelo_fftw3f "${QELO_FFTW3F_STATIC}" "${QELO_FFTW_INCLUDE_DIR}")
    set_property(TARGET qelo_fftw3f PROPERTY INTERFACE_LINK_LIBRARIES m)

    add_library(qelo_zlib INTERFACE)
    target_link_libraries(qelo_zlib INTERFACE PkgConfig::QELO_ZLIB)
endif()
set_property(TARGET qelo_png PROPERTY INTERFACE_LINK_LIBRARIES qelo_zlib)

add_library(qelo::png ALIAS qelo_png)
add_library(qelo::jpeg ALIAS qelo_jpeg)
add_library(qelo::fftw3f ALIAS qelo_fftw3f)
add_library(qelo::zlib ALIAS qelo_zlib)

# qelo_link_bundle_settings(<module target>)
# Keeps the statically linked libraries inside a plug-in module: their symbols are not exported
# (a host that has its own libpng must not bind ours, nor we its), and on Windows the C and C++
# runtimes and winpthreads are linked in, so the module imports only Windows system DLLs.
function(qelo_link_bundle_settings target)
    if(WIN32)
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s)
    elseif(NOT APPLE)
        target_link_options(${target} PRIVATE
            "LINKER:--exclude-libs,libpng16.a:libjpeg.a:libfftw3f.a"
            "LINKER:--as-needed")
    endif()
endfunction()
