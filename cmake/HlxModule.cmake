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
