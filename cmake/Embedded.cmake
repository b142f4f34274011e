# Generated resources embedded into the shared code (generators live in resources/).
# Each entry: wavelorn_generate(<file> <generator> ARGS ...) then wavelorn_embed(Wavelorn <name> <file>).
set(WAVELORN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# The generators are seeded and deterministic, so a second build of the same tree (the
# sanitizer builds of the test script) can embed the files another build folder made
# instead of building and running the generators again.
set(WAVELORN_RESOURCES_FROM "" CACHE PATH "A build folder of this tree whose generated resources to embed (empty: generate them here)")
if(WAVELORN_RESOURCES_FROM)
    set(WAVELORN_GENERATED_DIR "${WAVELORN_RESOURCES_FROM}/generated")
    foreach(file IN ITEMS InputImpulseResponse.wav ReverbImpulseResponse.wav OriginalNoiseRecording.wav
                          FullNoiseRecording.wav artwork/logoSvg.svg)
        if(NOT EXISTS "${WAVELORN_GENERATED_DIR}/${file}")
            message(FATAL_ERROR "WAVELORN_RESOURCES_FROM: ${WAVELORN_GENERATED_DIR}/${file} is missing; "
                "build that folder first, or leave WAVELORN_RESOURCES_FROM empty.")
        endif()
    endforeach()
endif()

# The two impulse responses of the convolution stages.
wavelorn_generate("${WAVELORN_GENERATED_DIR}/InputImpulseResponse.wav" impulse_response_generator ARGS input)
wavelorn_embed(Wavelorn inputImpulseResponse "${WAVELORN_GENERATED_DIR}/InputImpulseResponse.wav")
wavelorn_generate("${WAVELORN_GENERATED_DIR}/ReverbImpulseResponse.wav" impulse_response_generator ARGS reverb)
wavelorn_embed(Wavelorn reverbImpulseResponse "${WAVELORN_GENERATED_DIR}/ReverbImpulseResponse.wav")

# The two tape-noise loops played under the echo.
wavelorn_generate("${WAVELORN_GENERATED_DIR}/OriginalNoiseRecording.wav" wavelorn_tape_noise_generator ARGS original)
wavelorn_embed(Wavelorn originalNoiseRecording "${WAVELORN_GENERATED_DIR}/OriginalNoiseRecording.wav")
wavelorn_generate("${WAVELORN_GENERATED_DIR}/FullNoiseRecording.wav" wavelorn_tape_noise_generator ARGS full)
wavelorn_embed(Wavelorn fullNoiseRecording "${WAVELORN_GENERATED_DIR}/FullNoiseRecording.wav")

# The panel's pictures: one run of the artwork generator writes every PNG named in the
# layout table, the SVG logo and, beside them, the contact sheets (not embedded). The names
# come from src/window/PanelLayout.h, so the table stays the one list of pictures.
set(WAVELORN_ARTWORK_DIR "${WAVELORN_GENERATED_DIR}/artwork")
file(STRINGS "${CMAKE_SOURCE_DIR}/src/window/PanelLayout.h" picture_rows REGEX "inline constexpr Picture ")
set(artwork_pictures "")
foreach(row IN LISTS picture_rows)
    if(row MATCHES "\\{ *\"([A-Za-z0-9]+)\"")
        list(APPEND artwork_pictures "${CMAKE_MATCH_1}")
    endif()
endforeach()
set(artwork_outputs "${WAVELORN_ARTWORK_DIR}/logoSvg.svg")
foreach(picture IN LISTS artwork_pictures)
    list(APPEND artwork_outputs "${WAVELORN_ARTWORK_DIR}/${picture}.png")
endforeach()
if(NOT WAVELORN_RESOURCES_FROM)
add_custom_command(OUTPUT ${artwork_outputs}
    BYPRODUCTS "${WAVELORN_ARTWORK_DIR}/contactSheet830.png" "${WAVELORN_ARTWORK_DIR}/contactSheet1245.png" "${WAVELORN_ARTWORK_DIR}/contactSheet2490.png"
               "${WAVELORN_ARTWORK_DIR}/contactSheetLabelled.png"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${WAVELORN_ARTWORK_DIR}"
    COMMAND $<TARGET_FILE:wavelorn_artwork_generator> "${WAVELORN_ARTWORK_DIR}"
            "${WAVELORN_PT_SANS_REGULAR}" "${WAVELORN_PT_SANS_BOLD}" --contact-sheets
    DEPENDS wavelorn_artwork_generator "${WAVELORN_PT_SANS_REGULAR}" "${WAVELORN_PT_SANS_BOLD}"
    COMMENT "Drawing the panel's artwork"
    VERBATIM)
endif()
foreach(picture IN LISTS artwork_pictures)
    wavelorn_embed(Wavelorn ${picture} "${WAVELORN_ARTWORK_DIR}/${picture}.png")
endforeach()
wavelorn_embed(Wavelorn logoSvg "${WAVELORN_ARTWORK_DIR}/logoSvg.svg")

# The three typefaces, embedded from Debian's font packages: the two PT Sans faces of
# fonts-paratype (the same files the artwork's legends use) and the icon font of
# fonts-font-awesome; nothing of them is kept in the repository.
set(WAVELORN_FONT_ICONS "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf" CACHE FILEPATH "FontAwesome 4.7.0 (fonts-font-awesome)")
# Copied into the build tree first: embedding marks its file as generated, which a system
# file must never be.
foreach(font IN ITEMS "sansRegularFont;WAVELORN_PT_SANS_REGULAR" "sansBoldFont;WAVELORN_PT_SANS_BOLD" "iconFont;WAVELORN_FONT_ICONS")
    list(GET font 0 name)
    list(GET font 1 variable)
    if(NOT EXISTS "${${variable}}")
        message(FATAL_ERROR "Font file ${${variable}} (${variable}) is missing. Install the Debian packages "
            "fonts-paratype and fonts-font-awesome (scripts/install-deps.sh does), or set ${variable}.")
    endif()
    configure_file("${${variable}}" "${CMAKE_BINARY_DIR}/generated/fonts/${name}.ttf" COPYONLY)
    wavelorn_embed(Wavelorn ${name} "${CMAKE_BINARY_DIR}/generated/fonts/${name}.ttf")
endforeach()
