# The logo menu's web links: plain build-time settings, with placeholders under a reserved
# domain until the maker's real addresses are set for a release build.
set(WAVELORN_LINK_WEBSITE   "https://www.verindal.invalid/"                       CACHE STRING "Logo menu: Visit Verindal Website")
set(WAVELORN_LINK_MANUAL    "https://www.verindal.invalid/manuals/wavelorn.pdf"  CACHE STRING "Logo menu: Open Online Manual")
set(WAVELORN_LINK_YOUTUBE   "https://video.verindal.invalid/"                     CACHE STRING "Logo menu: Verindal YouTube")
set(WAVELORN_LINK_FACEBOOK  "https://social.verindal.invalid/"                    CACHE STRING "Logo menu: Facebook Page")
set(WAVELORN_LINK_DISCORD   "https://chat.verindal.invalid/"                      CACHE STRING "Logo menu: Join our Discord")
set(WAVELORN_LINK_USER_AREA "https://www.verindal.invalid/account/"               CACHE STRING "Logo menu: Verindal User Area")

set(link_lines "")
foreach(link WEBSITE MANUAL YOUTUBE FACEBOOK DISCORD USER_AREA)
    if(NOT WAVELORN_LINK_${link} MATCHES "^https?://[^/]+")
        message(FATAL_ERROR "WAVELORN_LINK_${link} must be an http or https address: '${WAVELORN_LINK_${link}}'")
    endif()
    wavelorn_bytes_of("${WAVELORN_LINK_${link}}" bytes)
    string(TOLOWER "${link}" name)
    string(APPEND link_lines "inline constexpr const char* ${name} = \"${bytes}\";\n")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/WebLinks.h" CONTENT
"// Generated from the WAVELORN_LINK_* build settings.
#pragma once
namespace wavelorn::links
{
${link_lines}}
")
