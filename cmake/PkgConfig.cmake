# pkg-config files: navorin-core (Qt-free) and navorin (everything). Their prefix
# is found from the file's own place, so a tree unpacked anywhere works through
# PKG_CONFIG_PATH alone; a sysroot would also move Qt's paths, which are not in it.
set(navorin_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH navorin_pc_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH navorin_pc_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH navorin_pc_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
string(REGEX REPLACE "/$" "" navorin_pc_prefix "${navorin_pc_prefix}")

set(navorin_pc_files navorin-core)
if(TARGET navorin_webengine)
    list(APPEND navorin_pc_files navorin)
endif()
foreach(pc IN LISTS navorin_pc_files)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${navorin_pc_dir} COMPONENT development)
endforeach()
