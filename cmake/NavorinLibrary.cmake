# Two libraries are installed, the Qt-free core and the engine with its control;
# each is built of layers. Every library of ours is made the same way: a
# versioned SONAME when shared, nothing visible but the API marked
# NAVORIN_EXPORT, and our build defaults at build time only.
#   navorin_add_library(<target> <export name> [HEADERS <public headers>])
function(navorin_add_library target export_name)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
    # Its code comes from its layers (navorin_add_layer).
    add_library(${target})
    add_library(Navorin::${export_name} ALIAS ${target})
    list(TRANSFORM arg_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/include/navorin/)
    target_sources(${target} PUBLIC
        FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/include FILES ${arg_HEADERS})
    set_target_properties(${target} PROPERTIES
        EXPORT_NAME ${export_name}
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON
        LINKER_LANGUAGE CXX)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:navorin_defaults>)
    # The public headers are C++20: a program that uses them is built as such.
    target_compile_features(${target} PUBLIC cxx_std_20)
    if(BUILD_SHARED_LIBS)
        set(exports ${PROJECT_SOURCE_DIR}/cmake/Exports.map)
        target_link_options(${target} PRIVATE LINKER:--version-script=${exports})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
    endif()
endfunction()

# A layer: an object library of its own, so that cmake/LayerChecks.cmake sees what
# it links and its unit tests can build it in, whose code goes into <library>,
# hidden but for the API its public headers mark. The headers are installed with
# that library; they are the layer's sources too, for Qt's moc.
#   navorin_add_layer(<target> <library> SOURCES <files> [HEADERS <public headers>])
function(navorin_add_layer target library)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;HEADERS")
    list(TRANSFORM arg_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/include/navorin/)
    add_library(${target} OBJECT ${arg_SOURCES} ${arg_HEADERS})
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
        PRIVATE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_link_libraries(${target} PRIVATE navorin_defaults)
    if(arg_HEADERS)
        target_sources(${library} PUBLIC
            FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/include FILES ${arg_HEADERS})
    endif()
    target_link_libraries(${library} PRIVATE $<BUILD_INTERFACE:${target}>)
endfunction()

# A library's code for a test program to build in rather than link: the objects of
# every layer and object library it is made of, with what they link. A test that
# reaches inside (a nested wait of its own, counted with the library's) sees the
# same code and the same state as the library's own calls.
#   navorin_add_built_in(<target> <library>)
function(navorin_add_built_in target library)
    add_library(${target} INTERFACE)
    get_target_property(parts ${library} LINK_LIBRARIES)
    foreach(part IN LISTS parts)
        string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.+)>$" "\\1" part "${part}")
        if(TARGET ${part})
            get_target_property(type ${part} TYPE)
            if(type STREQUAL "OBJECT_LIBRARY")
                target_sources(${target} INTERFACE $<TARGET_OBJECTS:${part}>)
                target_link_libraries(${target} INTERFACE ${part})
            endif()
        endif()
    endforeach()
    get_target_property(public ${library} INTERFACE_LINK_LIBRARIES)
    target_link_libraries(${target} INTERFACE ${public})
endfunction()
