# Precompiled JUCE headers for our own sources. Every one of our files includes JUCE's
# module headers, some 170,000 lines that take most of each file's compile time; parsed once
# per target instead, the tree builds in about half the time, which is what lets all three
# builds of the test script fit a two-core machine.
#
#   wavelorn_precompile(<target> [REUSE_FROM <other>])
#
# JUCE's own module sources are left out (cmake/JuceModuleSources.cmake), and so is a file of
# ours that defines a JUCE option (a line starting "#define JUCE_") before it includes JUCE:
# the header, included first, would come without it.

set(wavelorn_precompiled_headers
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_cryptography/juce_cryptography.h>
    <juce_dsp/juce_dsp.h>)

# The source from which CMake makes <target>'s precompiled header: it takes the options of
# the files that use the header.
function(wavelorn_precompiled_header_source target out)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(${out} "${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx" PARENT_SCOPE)
endfunction()

function(wavelorn_precompile target)
    cmake_parse_arguments(PCH "" "REUSE_FROM" "HEADERS" ${ARGN})
    wavelorn_own_sources(${target} own)
    foreach(path IN LISTS own)
        if(path MATCHES "\\.cpp$")
            file(STRINGS "${path}" juce_options REGEX "^#define JUCE_")
            if(juce_options)
                # Nor can it join a batch, which includes the header first.
                set_source_files_properties("${path}" TARGET_DIRECTORY ${target}
                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endif()
    endforeach()
    if(PCH_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${PCH_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${wavelorn_precompiled_headers} ${PCH_HEADERS})
        # Made with our sources' warning flags: -Wpedantic changes what the compiler
        # predefines, and a header made without it would not be used by them.
        wavelorn_precompiled_header_source(${target} header_source)
        set_source_files_properties("${header_source}" TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "${wavelorn_warning_flags}")
    endif()
endfunction()
