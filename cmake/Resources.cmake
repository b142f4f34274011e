# Embedding of generated resources (audio, images, fonts) without compiling large C++
# arrays: each file is pulled into a tiny assembler source with .incbin, and a header
# declares it as wavelorn::resources::<name> / <name>Size.
#
#   wavelorn_add_generator(<target> <sources...>)        a build-host program
#   wavelorn_generate(<output-file> <generator-target> [ARGS ...])
#   wavelorn_embed(<target> <name> <file>)              link <file> into <target>
#
# Include "embedded/<name>.h" to reach it.

set(WAVELORN_EMBED_DIR "${CMAKE_BINARY_DIR}/embedded")
file(MAKE_DIRECTORY "${WAVELORN_EMBED_DIR}/embedded")

function(wavelorn_add_generator target)
    add_executable(${target} ${ARGN})
    target_compile_features(${target} PRIVATE cxx_std_20)
    wavelorn_warn_own_sources(${target})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/generators")
    # Build-host tools: the sanitizer flags of a test build would only slow them down.
    if(WAVELORN_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
        target_link_options(${target} PRIVATE -fno-sanitize=all)
    endif()
endfunction()

function(wavelorn_generate output generator)
    # Nothing to generate where another build folder's files are embedded (cmake/Embedded.cmake).
    if(WAVELORN_RESOURCES_FROM)
        return()
    endif()
    cmake_parse_arguments(GEN "" "" "ARGS" ${ARGN})
    get_filename_component(dir "${output}" DIRECTORY)
    add_custom_command(OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND $<TARGET_FILE:${generator}> "${output}" ${GEN_ARGS}
        DEPENDS ${generator}
        COMMENT "Generating ${output}"
        VERBATIM)
endfunction()

function(wavelorn_embed target name file)
    set(asm "${WAVELORN_EMBED_DIR}/${name}.S")
    set(header "${WAVELORN_EMBED_DIR}/embedded/${name}.h")
    set(sym "wavelorn_resource_${name}")
    file(CONFIGURE OUTPUT "${asm}" CONTENT
"    .section .rodata.${sym},\"a\",@progbits
    .global ${sym}
    .hidden ${sym}
    .type ${sym}, @object
    .balign 16
${sym}:
    .incbin \"${file}\"
${sym}_end:
    .byte 0
    .global ${sym}_size
    .hidden ${sym}_size
    .type ${sym}_size, @object
    .balign 8
${sym}_size:
    .quad ${sym}_end - ${sym}
    .section .note.GNU-stack,\"\",@progbits
")
    file(CONFIGURE OUTPUT "${header}" CONTENT
"// Generated: the embedded resource '${name}'.
#pragma once
#include <cstddef>

extern \"C\" const char ${sym}[];
extern \"C\" const unsigned long long ${sym}_size;

namespace wavelorn::resources
{
inline const char* const ${name} = ${sym};
inline std::size_t ${name}Size() noexcept { return static_cast<std::size_t> (${sym}_size); }
}
")
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}" LANGUAGE ASM)
    set_source_files_properties("${file}" PROPERTIES HEADER_FILE_ONLY TRUE)
    # Only what this build folder makes is its own to regenerate and clean away.
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${file}" NORMALIZE made_here)
    if(made_here)
        set_source_files_properties("${file}" PROPERTIES GENERATED TRUE)
    endif()
    target_sources(${target} PRIVATE "${asm}" "${file}")
    target_include_directories(${target} PUBLIC "${WAVELORN_EMBED_DIR}")
endfunction()
