# libFuzzer builds (QELO_BUILD_FUZZERS, clang only, a build tree of their own): every target
# gets coverage instrumentation and ASan + UBSan; only the fuzz targets link libFuzzer's main.
if(QELO_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QELO_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
