# ASan + UBSan for every target of the build, JUCE's modules included.
if(QELO_SANITIZE)
    set(_qelo_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_qelo_san_flags})
    add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, in a build tree of its own: it cannot be combined with the above.
if(QELO_TSAN)
    if(QELO_SANITIZE)
        message(FATAL_ERROR "QELO_TSAN and QELO_SANITIZE need build trees of their own")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=thread)
endif()
