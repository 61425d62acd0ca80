# The lower layers must stay free of Qt: fail the configure if one of them links it.
foreach(target IN ITEMS navorin_boundary navorin_classlib navorin_classlib_internal navorin_page_automation_internal
                        navorin_page_automation)
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs ilibs)
        if(lib MATCHES "Qt")
            message(FATAL_ERROR "${target} must not link Qt (links ${lib})")
        endif()
    endforeach()
endforeach()

# The print room knows no engine: what needs one stays in browser/webengine.
if(TARGET navorin_print)
    foreach(target IN ITEMS navorin_print navorin_print_recording)
        get_target_property(libs ${target} LINK_LIBRARIES)
        get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
        foreach(lib IN LISTS libs ilibs)
            if(lib MATCHES "WebEngine|Qt6::Pdf|navorin_webengine|navorin_page_bridge")
                message(FATAL_ERROR "${target} must not link the engine (links ${lib})")
            endif()
        endforeach()
    endforeach()
endif()
