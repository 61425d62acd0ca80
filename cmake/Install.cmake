# Installs the libraries, their headers and an exported CMake package, so that
# find_package(Navorin CONFIG REQUIRED) and Navorin::Navorin work for other programs.
include(CMakePackageConfigHelpers)

add_library(navorin INTERFACE)
add_library(Navorin::Navorin ALIAS navorin)
target_link_libraries(navorin INTERFACE navorin_page_automation navorin_browser_control navorin_webengine)

set_target_properties(navorin_boundary PROPERTIES EXPORT_NAME Boundary)
set_target_properties(navorin_classlib PROPERTIES EXPORT_NAME ClassLib)
set_target_properties(navorin_page_automation PROPERTIES EXPORT_NAME PageAutomation)
set_target_properties(navorin_browser_control PROPERTIES EXPORT_NAME BrowserControl)
set_target_properties(navorin_webengine PROPERTIES EXPORT_NAME WebEngine)
set_target_properties(navorin PROPERTIES EXPORT_NAME Navorin)
set_target_properties(navorin_warnings PROPERTIES EXPORT_NAME Warnings)

install(TARGETS navorin_warnings navorin_boundary navorin_classlib navorin_page_automation
                navorin_browser_control navorin_webengine navorin
        EXPORT NavorinTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/navorin)

foreach(dir IN ITEMS browser/com browser/mshtml browser/control browser/webengine classlib page_automation)
    install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/navorin/${dir}
            FILES_MATCHING PATTERN "*.h")
endforeach()

set(NAVORIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Navorin)
install(EXPORT NavorinTargets NAMESPACE Navorin:: DESTINATION ${NAVORIN_CMAKE_DIR})
configure_package_config_file(cmake/NavorinConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/NavorinConfig.cmake
                              INSTALL_DESTINATION ${NAVORIN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/NavorinConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NavorinConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/NavorinConfigVersion.cmake
        DESTINATION ${NAVORIN_CMAKE_DIR})
