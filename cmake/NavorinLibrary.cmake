# Every library of ours is made the same way: its public headers under
# include/navorin, a versioned SONAME when shared, nothing visible but the API
# marked NAVORIN_EXPORT, and our build defaults at build time only.
#   navorin_add_library(<target> <export name> SOURCES <files> HEADERS <public headers>)
function(navorin_add_library target export_name)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;HEADERS")
    add_library(${target} ${arg_SOURCES})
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
        POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:navorin_defaults>)
    # The public headers are C++20: a program that uses them is built as such.
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
