# Fails the configure if one of the targets links a library whose name matches pattern.
function(navorin_forbid_links pattern what)
    foreach(target IN LISTS ARGN)
        get_target_property(libs ${target} LINK_LIBRARIES)
        get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
        foreach(lib IN LISTS libs ilibs)
            if(lib MATCHES "${pattern}")
                message(FATAL_ERROR "${target} must not link ${what} (links ${lib})")
            endif()
        endforeach()
    endforeach()
endfunction()

# The lower layers must stay free of Qt.
navorin_forbid_links("Qt" "Qt" navorin_boundary navorin_classlib navorin_classlib_internal
    navorin_page_automation_internal navorin_page_automation)

# The print room knows no engine: what needs one stays in browser/webengine.
if(TARGET navorin_print)
    navorin_forbid_links("WebEngine|Qt6::Pdf|navorin_webengine|navorin_page_bridge" "the engine"
        navorin_print navorin_print_recording)
endif()
