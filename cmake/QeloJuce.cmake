# JUCE's modules compiled once into one static library, with one set of JUCE
# defines that everything linking it (libraries, plug-ins, tests, benchmarks) sees.

include(QeloJucePatches)

# Debian's JUCE ships without its bundled image and zlib code: libpng, libjpeg and zlib come from
# QeloDependencies. Nothing reads audio files, so FLAC and Ogg Vorbis are left out.
include(QeloDependencies)

add_library(qelo_juce STATIC)
add_library(qelo::juce ALIAS qelo_juce)

target_link_libraries(qelo_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        qelo::png
        qelo::jpeg
        qelo::zlib)

target_compile_definitions(qelo_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_PLUGINHOST_VST3=$<NOT:$<BOOL:${WIN32}>>
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0)

set_target_properties(qelo_juce PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Re-export what the modules' interface targets give the library (include paths and
# module definitions) without re-compiling their sources in every consumer.
target_include_directories(qelo_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:qelo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(qelo_juce INTERFACE
    $<TARGET_PROPERTY:qelo_juce,COMPILE_DEFINITIONS>)
