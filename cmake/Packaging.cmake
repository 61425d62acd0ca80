# Debian packages, one per install component:
#   core        -> libnavorin-core1       libnavorin_core.so.1, Qt-free
#   webengine   -> libnavorin-webengine1  libnavorin_webengine.so.1
#   development -> libnavorin-dev         headers, namelinks, CMake and pkg-config files
#   demo        -> navorin-demo           the demo program, its desktop entry and icons
#   cpack -G DEB --config <build>/CPackConfig.cmake
# A library's package holds its one SONAME and is named after it, as Debian's are.
# The binaries' dependencies come from dpkg-shlibdeps; the development package's
# from the Debian packages that hold the Qt modules this build was made with.
# A static build has no library package: its libraries go into the programs.
set(navorin_libraries)
if(BUILD_SHARED_LIBS)
    list(APPEND navorin_libraries core libnavorin-core1)
    if(TARGET navorin_webengine)
        list(APPEND navorin_libraries webengine libnavorin-webengine1)
    endif()
endif()
set(navorin_packages ${navorin_libraries} development libnavorin-dev)
if(TARGET NavorinDemo)
    list(APPEND navorin_packages demo navorin-demo)
endif()

# The licence as a Debian copyright file, in every package, beside the changelog.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE navorin_licence)
if(NOT navorin_licence MATCHES "\nCopyright \\(c\\) ([^\n]+)")
    message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <year> <holder>\"")
endif()
set(navorin_copyright "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright[^\n]*\n+" "" navorin_licence "${navorin_licence}")
string(STRIP "${navorin_licence}" navorin_licence)
string(REPLACE "\n\n" "\n.\n" navorin_licence "${navorin_licence}")
string(REPLACE "\n" "\n " navorin_licence " ${navorin_licence}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Source: ${PROJECT_HOMEPAGE_URL}

Files: *
Copyright: ${navorin_copyright}
License: Expat
${navorin_licence}
")

# The Debian changelog of this native package; its newest entry names this version.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog navorin_changelog_head LIMIT_COUNT 1)
if(NOT navorin_changelog_head MATCHES "^navorin \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog begins with \"${navorin_changelog_head}\"; "
                        "its newest entry must be for version ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
find_program(NAVORIN_GZIP gzip REQUIRED)
execute_process(COMMAND ${NAVORIN_GZIP} -9n --stdout ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
# The libraries in the linker's path are made known by dpkg's ldconfig trigger, as
# Debian's own library packages do (CPack's postinst and postrm call ldconfig too;
# see debian/libnavorin-core1.lintian-overrides).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What PackagingPrivateLibs.cmake reads: each library's component and package.
set(CPACK_NAVORIN_LIBRARIES ${navorin_libraries})
while(navorin_libraries)
    list(POP_FRONT navorin_libraries component package)
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION libs)
endwhile()

set(CPACK_COMPONENTS_ALL)
while(navorin_packages)
    list(POP_FRONT navorin_packages component package)
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    # Each tag lintian still reports, with the reason it stands.
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides)
        install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides
                DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT ${component})
    endif()
endwhile()

# What a program built against libnavorin-dev needs: the Debian packages holding
# the CMake files of the Qt modules its compiler and linker see. Shared libraries
# bring the rest themselves, through their own packages; a static build's program
# links everything the libraries link.
set(navorin_qt_modules)
foreach(target IN ITEMS navorin_core navorin_webengine)
    if(TARGET ${target})
        get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
        set(libs)
        if(NOT BUILD_SHARED_LIBS)
            get_target_property(libs ${target} LINK_LIBRARIES)
        endif()
        string(REGEX MATCHALL "Qt6::[A-Za-z]+" qt "${libs};${ilibs}")
        list(TRANSFORM qt REPLACE "^Qt6::" "")
        list(APPEND navorin_qt_modules ${qt})
    endif()
endforeach()
list(REMOVE_DUPLICATES navorin_qt_modules)
# pkg-config reads navorin.pc; without it the README's command fails pointing elsewhere.
# pkgconf is the package that gives the pkg-config command on Debian 12 and 13 (the
# package pkg-config is only its transitional name, which lintian flags).
set(navorin_dev_depends pkgconf)
foreach(package IN LISTS CPACK_NAVORIN_LIBRARIES)
    if(package MATCHES "^lib")
        list(APPEND navorin_dev_depends "${package} (= ${PROJECT_VERSION})")
    endif()
endforeach()
if(navorin_qt_modules)
    find_package(Qt6 CONFIG REQUIRED COMPONENTS Core)
    find_program(NAVORIN_DPKG dpkg)
    set(qt_packages)
    foreach(module IN LISTS navorin_qt_modules)
        set(config ${Qt6${module}_DIR}/Qt6${module}Config.cmake)
        execute_process(COMMAND ${NAVORIN_DPKG} -S ${config}
                        OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
        # "qt6-base-dev:amd64: /usr/lib/...": the package, without its architecture.
        if(failed OR NOT owner MATCHES "^([^:, ]+)[^ ]*: ")
            message(WARNING "No Debian package holds ${config}; libnavorin-dev will not depend on Qt6 ${module}")
            continue()
        endif()
        list(APPEND qt_packages "${CMAKE_MATCH_1} (>= ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR})")
    endforeach()
    list(REMOVE_DUPLICATES qt_packages)
    list(SORT qt_packages)
    list(PREPEND qt_packages ${navorin_dev_depends})
    set(navorin_dev_depends ${qt_packages})
endif()
list(JOIN navorin_dev_depends ", " navorin_dev_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME navorin)
set(CPACK_PACKAGE_VENDOR "The Navorin developers")
set(CPACK_PACKAGE_CONTACT "The Navorin developers <navorin@navorin.example.org>")
# CPackDeb puts this summary above every component's description unless it is
# CPack's own default; each package here has a first line of its own instead.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_NAVORIN_LIBDIR ${CMAKE_INSTALL_LIBDIR})
find_program(CPACK_READELF_EXECUTABLE readelf)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagingPrivateLibs.cmake)

set(CPACK_COMPONENT_CORE_DESCRIPTION "${PROJECT_DESCRIPTION} (core library, without Qt)
TNavorin lists a page's forms, fields and links, reads and sets field
values, submits forms, replaces or extends the document, saves it and
starts the browser's print commands. This package holds the shared
library libnavorin_core: the COM-style boundary, the class library and
TNavorin, written against the boundary alone, with nothing of Qt.")
set(CPACK_COMPONENT_WEBENGINE_DESCRIPTION "${PROJECT_DESCRIPTION} (browser control library)
TNavorin lists a page's forms, fields and links, reads and sets field
values, submits forms, replaces or extends the document, saves it and
starts the browser's print commands. This package holds the shared
library libnavorin_webengine: the browser control widget, its Qt
WebEngine backend and its printing through CUPS.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${navorin_dev_depends}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "${PROJECT_DESCRIPTION} (development files)
The public headers under <navorin/...>, with the umbrella header
<navorin/navorin.h>, the CMake package Navorin (components Core and
WebEngine) and the pkg-config files navorin and navorin-core.")

set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION web)
set(CPACK_COMPONENT_DEMO_DESCRIPTION "Demo window of TNavorin, page automation over a web browser
A small window, \"Clase TNavorin\", over an embedded web browser. It opens
a search engine's home page; its button puts the text typed beside it
into the field \"q\" of the page's first form and submits that form.")

include(CPack)
