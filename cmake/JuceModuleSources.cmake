# How JUCE's module sources compile inside our targets (JUCE's module targets add them to
# every target that links a module, so each of these settings is made per target directory).
#
#   wavelorn_juce_module_sources(<target> [extra options...])
#
# They are not ours: they keep the compiler's default warnings (or none, given -w, where our
# flags sit on the whole target) and take no precompiled header (each sets its own options
# before it includes the headers). In a sanitizer build
# they are instrumented like our code, but compiled without optimisation: GCC spends many
# minutes optimising an instrumented module (juce_gui_basics with the address and
# undefined-behaviour checks: over 12 minutes at -O3, almost 5 at -O1, under 2 at -O0),
# while the tests spend nearly all their time in our own code, which keeps its -O3.

file(GLOB wavelorn_juce_module_sources
    "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp" "${JUCE_MODULES_DIR}/juce_*/juce_*.mm")

function(wavelorn_juce_module_sources target)
    set(options ${ARGN})
    if(WAVELORN_SANITIZE)
        list(APPEND options -O0)
    endif()
    set_source_files_properties(${wavelorn_juce_module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS "${options}")
    # JUCE's network code reads the download length through a libcurl call that Debian's
    # libcurl marks deprecated; the call is JUCE's and works, so its one warning is hushed
    # there and nowhere else.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_core/juce_core.cpp" TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${options};-Wno-deprecated-declarations")
endfunction()
