# Run by cpack once every component is staged, before any is packaged. The demo is
# linked to our own libraries, which no installed package holds yet: dpkg-shlibdeps
# finds them in the runtime package's staging tree, and what they mean as a Debian
# dependency in that tree's DEBIAN/shlibs, written as CPack writes the package's own.
set(runtime_root ${CPACK_TEMPORARY_DIRECTORY}/runtime)
set(libdir ${runtime_root}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NAVORIN_LIBDIR})
file(GLOB libraries LIST_DIRECTORIES false ${libdir}/lib*.so.*)
set(shlibs)
foreach(library IN LISTS libraries)
    if(IS_SYMLINK ${library})
        continue()
    endif()
    execute_process(COMMAND ${CPACK_READELF_EXECUTABLE} -d ${library}
                    OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed OR NOT dynamic MATCHES "\\(SONAME\\)[^[]*\\[([^]]+)\\.so\\.([0-9]+)\\]")
        message(FATAL_ERROR "No SONAME in ${library}")
    endif()
    string(APPEND shlibs "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} "
                         "(${CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY} ${CPACK_PACKAGE_VERSION})\n")
endforeach()
if(NOT shlibs)
    return()  # a static build: nothing to resolve
endif()
file(WRITE ${runtime_root}/DEBIAN/shlibs "${shlibs}")
list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${libdir})
