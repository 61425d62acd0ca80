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

# The lower layers, and the core library they make, must stay free of Qt.
navorin_forbid_links("Qt" "Qt" navorin_boundary_layer navorin_classlib_layer navorin_classlib_internal
    navorin_page_automation_internal navorin_page_automation_layer navorin_core)

if(TARGET navorin_webengine)
    # The control and its wait know no engine and no printing; the print room knows
    # no engine: what needs one stays in browser/webengine.
    navorin_forbid_links("WebEngine|Qt6::Pdf|Qt6::PrintSupport|navorin_webengine|navorin_page_bridge|navorin_print"
        "the engine or the print room" navorin_control_layer navorin_nested_wait)
    navorin_forbid_links("WebEngine|Qt6::Pdf|navorin_webengine|navorin_page_bridge|navorin_control_layer" "the engine"
        navorin_print navorin_print_recording)
endif()
