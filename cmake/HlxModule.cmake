# hlx_module(<folder-name> [DEPS <targets>...])
#
# One static library per source folder: every .cpp of the folder (not of its tests/) goes into
# hlx_<folder-name>, compiled with HLX_MODULE set to the folder's name, the module word that
# its exceptions carry. A tests/ folder beside it becomes one GoogleTest executable.
function(hlx_module name)
    cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    set(target hlx_${name})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/class_a" "${PROJECT_SOURCE_DIR}/class_b/tftp")
    target_compile_definitions(${target} PRIVATE HLX_MODULE="${name}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})

    if(HLX_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
        file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
        if(test_sources)
            add_executable(${target}_tests ${test_sources})
            target_compile_definitions(${target}_tests PRIVATE HLX_MODULE="${name}"
                HLX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
            target_include_directories(${target}_tests PRIVATE "${PROJECT_SOURCE_DIR}/class_a")
            target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
            gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
        endif()
    endif()
endfunction()

# hlx_plugin(<target> SOURCES <files>... [DEPS <targets>...] [MODULE <word>] [OUTPUT_DIRECTORY <dir>])
#
# A plug-in library: "<target>.so" without the "lib" prefix, compiled with hidden visibility and linked
# so that only pluginCreator and pluginDestroyer are exported; every static library it links stays
# private to it. MODULE is the module word of its own sources (default: the target's name).
function(hlx_plugin target)
    cmake_parse_arguments(ARG "" "MODULE;OUTPUT_DIRECTORY" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_MODULE)
        set(ARG_MODULE ${target})
    endif()
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(ARG_OUTPUT_DIRECTORY)
        set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
    endif()
    target_compile_definitions(${target} PRIVATE HLX_MODULE="${ARG_MODULE}")
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/class_a" "${PROJECT_SOURCE_DIR}/class_b/tftp")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map")
endfunction()
