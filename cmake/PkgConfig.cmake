# pkg-config files: navorin-core (Qt-free) and navorin (everything). Their paths
# are the install prefix's, plainly (no "pkgconfig/../../.."): the prefix is put in
# when they are installed, so `cmake --install --prefix <dir>` gives <dir>. A tree
# unpacked elsewhere is used through a copy with its prefix line changed.
set(navorin_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(navorin_pc_prefix "@navorin_pc_prefix@")  # filled in at install time, below
file(RELATIVE_PATH navorin_pc_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH navorin_pc_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})

# What the libraries use besides the public headers' Qt is linked into them when
# they are shared. A static build's program links it too; only then is it named,
# since pkg-config would look for those modules for --cflags as well.
set(navorin_pc_private "")
if(NOT BUILD_SHARED_LIBS)
    set(navorin_pc_private "Requires.private: Qt6WebEngineWidgets Qt6PrintSupport Qt6Pdf Qt6PdfWidgets\nLibs.private: -lcups\n")
endif()

set(navorin_pc_files navorin-core)
if(TARGET navorin_webengine)
    list(APPEND navorin_pc_files navorin)
endif()
foreach(pc IN LISTS navorin_pc_files)
    set(template ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc.in)
    set(installed ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/install/${pc}.pc)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${template} @ONLY)
    install(CODE "string(REGEX REPLACE \"(.)/+\$\" \"\\\\1\" navorin_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
                  configure_file(\"${template}\" \"${installed}\" @ONLY)"
            COMPONENT development)
    install(FILES ${installed} DESTINATION ${navorin_pc_dir} COMPONENT development)
endforeach()
