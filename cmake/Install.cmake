# Installs the libraries, their public headers and an exported CMake package:
#   find_package(Navorin CONFIG REQUIRED [COMPONENTS Core WebEngine])
# Core is the Qt-free part (Navorin::Core); WebEngine adds the control and the real
# engine (Navorin::Navorin is everything). Install components: runtime (the shared
# libraries), development (headers, namelinks, package files).
include(CMakePackageConfigHelpers)

set(NAVORIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Navorin)
function(navorin_install_export export_set)
    install(TARGETS ${ARGN}
            EXPORT ${export_set}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
            FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
            INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(EXPORT ${export_set} NAMESPACE Navorin:: DESTINATION ${NAVORIN_CMAKE_DIR} COMPONENT development)
endfunction()

navorin_install_export(NavorinCoreTargets navorin_boundary navorin_classlib navorin_page_automation navorin_core)

if(TARGET navorin_webengine)
    navorin_install_export(NavorinWebEngineTargets navorin_browser_control navorin_webengine navorin_session navorin)
endif()

configure_package_config_file(cmake/NavorinConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/NavorinConfig.cmake
                              INSTALL_DESTINATION ${NAVORIN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/NavorinConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NavorinConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/NavorinConfigVersion.cmake
        DESTINATION ${NAVORIN_CMAKE_DIR} COMPONENT development)
