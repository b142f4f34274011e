# Precompiled JUCE headers for our own sources. Every one of our files includes JUCE's
# module headers, some 170,000 lines that take most of each file's compile time; parsed once
# per target instead, the tree builds in about half the time, which is what lets all three
# builds of the test script fit a two-core machine.
#
#   wavelorn_precompile(<target> [REUSE_FROM <other>])
#
# JUCE's own module sources are left out (cmake/JuceModuleSources.cmake). A file of ours that
# must set a JUCE_*_INCLUDE_* option before it includes JUCE sets SKIP_PRECOMPILE_HEADERS itself.

set(wavelorn_precompiled_headers
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_cryptography/juce_cryptography.h>
    <juce_dsp/juce_dsp.h>)

function(wavelorn_precompile target)
    cmake_parse_arguments(PCH "" "REUSE_FROM" "HEADERS" ${ARGN})
    if(PCH_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${PCH_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${wavelorn_precompiled_headers} ${PCH_HEADERS})
        # Made with our sources' warning flags: -Wpedantic changes what the compiler
        # predefines, and a header made without it would not be used by them.
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties("${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx"
            TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${wavelorn_warning_flags}")
    endif()
endfunction()
