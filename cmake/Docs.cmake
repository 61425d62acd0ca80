# The API reference: Doxygen over the public headers (docs/Doxyfile.in), built with
# everything else and installed with the development package. A public name
# without its comment fails the build, so the reference never lags the headers.
# Built by default wherever the project is installed from and doxygen is found.
set(navorin_docs_default OFF)
if(PROJECT_IS_TOP_LEVEL AND NAVORIN_INSTALL)
    find_package(Doxygen QUIET)
    set(navorin_docs_default ${DOXYGEN_FOUND})
endif()
option(NAVORIN_BUILD_DOCS "Build and install the API reference (needs doxygen)" ${navorin_docs_default})
if(NOT NAVORIN_BUILD_DOCS)
    return()
endif()
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
    message(FATAL_ERROR "NAVORIN_BUILD_DOCS needs doxygen (the Debian package doxygen), which was not found")
endif()

set(NAVORIN_API_DOCS_DIR ${PROJECT_BINARY_DIR}/docs/api)
# Only the headers this build installs: without the engine, not those of the
# control and the engine.
set(NAVORIN_API_DOCS_EXCLUDE)
if(NOT TARGET navorin_webengine)
    set(NAVORIN_API_DOCS_EXCLUDE "${PROJECT_SOURCE_DIR}/include/navorin/control \
                         ${PROJECT_SOURCE_DIR}/include/navorin/webengine ${PROJECT_SOURCE_DIR}/include/navorin/navorin.h")
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)
file(GLOB_RECURSE navorin_documented_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/navorin/*.h)
list(APPEND navorin_documented_headers ${PROJECT_BINARY_DIR}/include/navorin/Version.h)
# Made afresh each time, so that a page of a name now gone is not installed.
add_custom_command(OUTPUT ${NAVORIN_API_DOCS_DIR}/html/index.html
                   COMMAND ${CMAKE_COMMAND} -DHEADERS_DIR=${PROJECT_SOURCE_DIR}/include/navorin
                           -DVERSION_HEADER=${PROJECT_BINARY_DIR}/include/navorin/Version.h
                           -P ${CMAKE_CURRENT_LIST_DIR}/ApiDocsCheck.cmake
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${NAVORIN_API_DOCS_DIR}
                   COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/docs/Doxyfile
                   DEPENDS ${navorin_documented_headers} ${PROJECT_BINARY_DIR}/docs/Doxyfile
                           ${CMAKE_CURRENT_LIST_DIR}/ApiDocsCheck.cmake
                   COMMENT "API reference, failing on an undocumented public name"
                   VERBATIM)
add_custom_target(navorin_api_docs ALL DEPENDS ${NAVORIN_API_DOCS_DIR}/html/index.html)
if(NAVORIN_INSTALL)
    install(DIRECTORY ${NAVORIN_API_DOCS_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/navorin/api
            COMPONENT development)
endif()
