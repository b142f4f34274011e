# The news service the plug-in asks for its news list. Plain build-time settings: a value
# compiled into a published binary is readable by anyone who has it, so no real credential
# belongs in the repository or in a shared build cache. An empty address sends no request.
set(WAVELORN_NEWS_URL "" CACHE STRING "News service base address (http(s)://host[:port][/path]); empty: no request")
set(WAVELORN_NEWS_PATH "news" CACHE STRING "News endpoint path below the base address")
set(WAVELORN_NEWS_CREDENTIAL "" CACHE STRING "user:password for HTTP basic authentication; empty: no Authorization header")
set(WAVELORN_NEWS_TAG "wavelorn" CACHE STRING "The tag under which the news service files this plug-in's items")

# A user:password inside the address would go to the server as basic authentication on any
# scheme, past the rule that keeps the credential to https and loopback; and the messages
# below would print it. Checked first, and the value is not printed.
if(WAVELORN_NEWS_URL MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://[^/?#]*@")
    message(FATAL_ERROR "WAVELORN_NEWS_URL must not hold a user name or password; set WAVELORN_NEWS_CREDENTIAL")
endif()

# JUCE sends the request in post-data mode, which would move a query into the body.
foreach(setting WAVELORN_NEWS_URL WAVELORN_NEWS_PATH)
    if("${${setting}}" MATCHES "[?#]")
        message(FATAL_ERROR "${setting} must not hold a query or a fragment: '${${setting}}'")
    endif()
endforeach()
if(NOT WAVELORN_NEWS_URL STREQUAL "" AND NOT WAVELORN_NEWS_URL MATCHES "^https?://[^/]+")
    message(FATAL_ERROR "WAVELORN_NEWS_URL must be an http or https address: '${WAVELORN_NEWS_URL}'")
endif()
# The tag goes into the links' tracking query as it stands.
if(NOT WAVELORN_NEWS_TAG MATCHES "^[A-Za-z0-9._-]+$")
    message(FATAL_ERROR "WAVELORN_NEWS_TAG must be letters, digits, '.', '_' or '-': '${WAVELORN_NEWS_TAG}'")
endif()

# Written as hexadecimal escapes, so no value can break out of its C++ string literal.
function(wavelorn_bytes_of text out)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${hex}")
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
wavelorn_bytes_of("${WAVELORN_NEWS_URL}" WAVELORN_NEWS_URL_BYTES)
wavelorn_bytes_of("${WAVELORN_NEWS_PATH}" WAVELORN_NEWS_PATH_BYTES)
wavelorn_bytes_of("${WAVELORN_NEWS_CREDENTIAL}" WAVELORN_NEWS_CREDENTIAL_BYTES)
wavelorn_bytes_of("${WAVELORN_NEWS_TAG}" WAVELORN_NEWS_TAG_BYTES)
configure_file("${CMAKE_CURRENT_LIST_DIR}/NewsServiceConfig.h.in"
               "${CMAKE_BINARY_DIR}/generated/NewsServiceConfig.h" @ONLY)
