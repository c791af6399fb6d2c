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

# hlx_finish_targets()
#
# Called once, after every folder is added, for every library and program of the project.
#
# Unity build of the test programs: their sources are compiled in batches of HLX_UNITY_BATCH, so
# that what they share (GoogleTest's and the C++ library's templates above all) is parsed and
# compiled once per batch instead of once per file. Names at file scope (anonymous namespaces,
# static functions) must therefore be unique within a test program; helpers that several of its
# files need belong in one of its headers.
#
# Precompiled headers (GCC): the system and library headers that nearly every source parses (the
# C++ library, ACE, GoogleTest) are compiled once per build and reused by every static library and
# every test program. Our own headers stay out, since they depend on HLX_MODULE. GCC uses a
# precompiled header only where it was compiled with the same options, so there are two: one for
# the static libraries (-fPIC), one for the test programs (-fPIE, with GoogleTest). Plug-ins
# (hidden visibility) and the programs without GoogleTest parse the headers themselves.
set(HLX_PCH_SYSTEM_HEADERS <algorithm> <atomic> <cerrno> <chrono> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <map> <memory> <mutex> <set> <sstream> <string> <thread> <utility> <vector>
    <ace/Event_Handler.h> <ace/Reactor.h> <ace/Time_Value.h>)
set(HLX_PCH_TEST_HEADERS <filesystem> <fstream> <gtest/gtest.h>)

function(hlx_finish_targets)
    set(pch OFF)
    if(HLX_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(pch ON)
        set(stub "${PROJECT_BINARY_DIR}/hlx_pch_stub.cpp")
        file(WRITE "${stub}.in" "int main() { return 0; }\n")
        configure_file("${stub}.in" "${stub}" COPYONLY)
        add_library(hlx_pch_library STATIC "${stub}")
        target_link_libraries(hlx_pch_library PRIVATE PkgConfig::ACE Threads::Threads)
        target_precompile_headers(hlx_pch_library PRIVATE ${HLX_PCH_SYSTEM_HEADERS})
        add_executable(hlx_pch_tests "${stub}")
        target_link_libraries(hlx_pch_tests PRIVATE PkgConfig::ACE Threads::Threads GTest::gtest)
        target_precompile_headers(hlx_pch_tests PRIVATE ${HLX_PCH_SYSTEM_HEADERS} ${HLX_PCH_TEST_HEADERS})
    endif()

    _hlx_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$" OR target MATCHES "^hlx_pch_")
            continue()
        endif()
        get_target_property(libraries ${target} LINK_LIBRARIES)
        set(test_program OFF)
        if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "GTest::|kestreld_test_process")
            set(test_program ON)
        endif()
        if(test_program AND HLX_UNITY_BATCH GREATER 1)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HLX_UNITY_BATCH})
            # GCC takes a fixture of an anonymous namespace in an included file for a header's.
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
            endif()
        endif()
        if(pch AND test_program)
            target_precompile_headers(${target} REUSE_FROM hlx_pch_tests)
        elseif(pch AND type STREQUAL "STATIC_LIBRARY" AND target MATCHES "^hlx_")
            target_precompile_headers(${target} REUSE_FROM hlx_pch_library)
        endif()
    endforeach()
endfunction()

function(_hlx_targets_below dir out)
    get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _hlx_targets_below("${subdir}" below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
