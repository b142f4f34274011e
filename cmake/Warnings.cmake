# Our warning flags, on our own sources only. JUCE's module sources are compiled into the
# same targets (juce_add_plugin and juce_add_console_app add them), and their warnings are
# not ours to fix: they keep the compiler's defaults.
#
#   wavelorn_warn_own_sources(<target>)
#
# Every source of the target that lies in this project's tree (not the build folder) gets
# the flags, so a file added to any of our folders has them once cmake has run again.

include("${CMAKE_CURRENT_LIST_DIR}/JuceModuleSources.cmake")

get_target_property(wavelorn_warning_flags juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(WAVELORN_SANITIZE)
    # GCC's flow-based buffer warnings misfire on sanitizer-instrumented code (its manual
    # says so); here they flag libstdc++'s own string code. The release build keeps them.
    list(APPEND wavelorn_warning_flags -Wno-array-bounds -Wno-stringop-overflow)
endif()

# The sources of <target> that lie in this project's tree (not the build folder), as absolute
# paths: our own files, as against JUCE's module sources and generated ones.
function(wavelorn_own_sources target out)
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(own "")
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_dir}" NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_project)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
        if(in_project AND NOT in_build)
            list(APPEND own "${path}")
        endif()
    endforeach()
    set(${out} "${own}" PARENT_SCOPE)
endfunction()

function(wavelorn_warn_own_sources target)
    get_target_property(batched ${target} UNITY_BUILD)
    if(batched)
        # CMake leaves a file with options of its own out of the batches, so the flags go on
        # the target, and JUCE's module sources (never batched: they carry their own options)
        # are hushed instead. In a batch each file is included, and GCC takes it for a
        # header: its warning that a class derives from one in an anonymous namespace (the
        # tests' fixtures, the library's private helpers) would flag every such class.
        target_compile_options(${target} PRIVATE ${wavelorn_warning_flags} -Wno-subobject-linkage)
        wavelorn_juce_module_sources(${target} -w)
        return()
    endif()
    wavelorn_own_sources(${target} own)
    if(own)
        set_source_files_properties(${own} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "${wavelorn_warning_flags}")
    endif()
    wavelorn_juce_module_sources(${target})
endfunction()

# Compiles <target>'s own files in batches of eight (CMake's unity build), then gives them
# the warning flags. Most of one of our files' compile time goes on instantiating the same
# JUCE (and gtest) templates, which a batch does once. Helpers in the files' anonymous
# namespaces need names of their own within the target.
#
#   wavelorn_batch_own_sources(<target>)
function(wavelorn_batch_own_sources target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    wavelorn_warn_own_sources(${target})
endfunction()
