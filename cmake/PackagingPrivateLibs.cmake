# Run by cpack once every component is staged, before any is packaged. The
# engine's library and the demo are linked to our own libraries, which no
# installed package holds yet: dpkg-shlibdeps finds them in a tree of each
# library package's own, and what they mean as a Debian dependency in that
# tree's DEBIAN/shlibs, written as CPack writes the package's own. The trees are
# apart from the staging trees, whose DEBIAN folder CPack empties once it has
# made that package, whichever comes first. Each library package holds one SONAME.
set(libraries ${CPACK_NAVORIN_LIBRARIES})
while(libraries)
    list(POP_FRONT libraries component package)
    set(root ${CPACK_TEMPORARY_DIRECTORY}/${component})
    set(libdir ${root}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NAVORIN_LIBDIR})
    file(GLOB files LIST_DIRECTORIES false ${libdir}/lib*.so.*)
    set(shlibs)
    foreach(library IN LISTS files)
        if(IS_SYMLINK ${library})
            continue()
        endif()
        execute_process(COMMAND ${CPACK_READELF_EXECUTABLE} -d ${library}
                        OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
        if(failed OR NOT dynamic MATCHES "\\(SONAME\\)[^[]*\\[([^]]+)\\.so\\.([0-9]+)\\]")
            message(FATAL_ERROR "No SONAME in ${library}")
        endif()
        if(shlibs)
            message(FATAL_ERROR "${package} holds more than one library: ${files}")
        endif()
        set(soname ${CMAKE_MATCH_1}.so.${CMAKE_MATCH_2})
        string(CONCAT shlibs "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${package} "
                             "(${CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY} ${CPACK_PACKAGE_VERSION})\n")
    endforeach()
    if(NOT shlibs)
        message(FATAL_ERROR "${package} holds no library (${libdir})")
    endif()
    set(tree ${CPACK_TOPLEVEL_DIRECTORY}/navorin-shlibs/${component})
    set(treelibdir ${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NAVORIN_LIBDIR})
    file(REMOVE_RECURSE ${tree})
    file(MAKE_DIRECTORY ${treelibdir})
    file(COPY_FILE ${libdir}/${soname} ${treelibdir}/${soname})
    file(WRITE ${tree}/DEBIAN/shlibs "${shlibs}")
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${treelibdir})
endwhile()
