# ASan + UBSan for every target of the build, JUCE's modules included.
if(QELO_SANITIZE)
    set(_qelo_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_qelo_san_flags})
    add_link_options(-fsanitize=address,undefined)
endif()
