# hlx_module(<folder-name> [DEPS <targets>...] [TEST_DEPS <targets>...] [TEST_OPTIONS <options>...])
#
# One static library per source folder: every .cpp of the folder (not of its tests/) goes into
# hlx_<folder-name>, compiled with HLX_MODULE set to the folder's name, the module word that
# its exceptions carry. A tests/ folder beside it becomes one GoogleTest executable, registered with
# hlx_discover_tests (TEST_OPTIONS: its TIMEOUT and WEIGHT).
function(hlx_module name)
    cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;TEST_OPTIONS" ${ARGN})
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
            hlx_discover_tests(${target}_tests LABEL ${name} ${ARG_TEST_OPTIONS})
        endif()
    endif()
endfunction()

# hlx_discover_tests(<test program> LABEL <label> [TIMEOUT <seconds>] [WEIGHT <cost>])
#
# Registers a GoogleTest program with CTest once it is built. With HLX_CTEST_PER_SUITE (the default)
# each test suite is one CTest entry, named after the suite, that runs the suite's tests in one
# process: a test process costs up to a second of CPU to start under the sanitizers, paid once per
# suite instead of once per test. Its time-out is TIMEOUT (default 300 s, for one test) and a minute
# for each further test. WEIGHT is the cost of one test (default 1; 10 for programs whose tests run
# real daemons and clients): the heaviest entries start first, so no long suite starts last. With
# -DHLX_CTEST_PER_SUITE=OFF each test is an entry of its own (gtest_discover_tests), with TIMEOUT.
function(hlx_discover_tests target)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;WEIGHT" "" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_WEIGHT)
        set(ARG_WEIGHT 1)
    endif()
    if(NOT HLX_CTEST_PER_SUITE)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
        return()
    endif()
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                -D "TEST_EXECUTOR=$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>"
                -D "CTEST_FILE=${ctest_file}" -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                -D "LABEL=${ARG_LABEL}" -D "TIMEOUT=${ARG_TIMEOUT}" -D "WEIGHT=${ARG_WEIGHT}"
                -D "DISCOVERY_TIMEOUT=60" -P "${HLX_SUITE_TESTS_SCRIPT}"
        BYPRODUCTS "${ctest_file}"
        VERBATIM)
    # A program that this build did not make (the ThreadSanitizer stage builds only those it runs) has
    # one entry that fails, under its label.
    file(WRITE "${include_file}"
        "if(EXISTS \"${ctest_file}\")\n"
        "  include(\"${ctest_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS ${ARG_LABEL})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
set(HLX_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/HlxSuiteTests.cmake")

# hlx_plugin(<target> SOURCES <files>... [DEPS <targets>...] [MODULE <word>] [OUTPUT_DIRECTORY <dir>]
#            [EXPORT_MAP <file>])
#
# A plug-in library: "<target>.so" without the "lib" prefix, compiled with hidden visibility and linked
# so that only pluginCreator and pluginDestroyer are exported; every static library it links stays
# private to it. MODULE is the module word of its own sources (default: the target's name). EXPORT_MAP
# replaces the version script, for a test plug-in that lacks one of the two entry points on purpose.
function(hlx_plugin target)
    cmake_parse_arguments(ARG "" "MODULE;OUTPUT_DIRECTORY;EXPORT_MAP" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_MODULE)
        set(ARG_MODULE ${target})
    endif()
    if(NOT ARG_EXPORT_MAP)
        set(ARG_EXPORT_MAP "${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map")
    endif()
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(ARG_OUTPUT_DIRECTORY)
        set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
    endif()
    target_compile_definitions(${target} PRIVATE HLX_MODULE="${ARG_MODULE}")
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/class_a" "${PROJECT_SOURCE_DIR}/class_b/tftp")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${ARG_EXPORT_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${ARG_EXPORT_MAP}")
endfunction()

# hlx_fuzz_target(<target> <source> MODULE <word> DEPS <targets>...)
#
# A libFuzzer program of scripts/fuzz (only with HLX_FUZZ): the source with libFuzzer's main, its
# module word, linked with the libraries it drives.
function(hlx_fuzz_target target source)
    cmake_parse_arguments(ARG "" "MODULE" "DEPS" ${ARGN})
    add_executable(${target} ${source})
    target_compile_definitions(${target} PRIVATE HLX_MODULE="${ARG_MODULE}")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()

# hlx_finish_targets()
#
# Called once, after every folder is added, for every library and program of the project.
#
# Unity builds: the sources of each static library and of each test program are compiled in batches
# (HLX_LIBRARY_UNITY_BATCH, HLX_UNITY_BATCH; 0 or 1 compiles each source alone), so that the headers
# they share (the C++ library, ACE, GoogleTest and our own) are parsed, and their templates compiled,
# once per batch instead of once per file. Names at file scope (anonymous namespaces, static
# functions and variables, file-local types, using-directives and macros) must therefore be unique
# within their library and within their test program: two sources of one library may not both define
# a file-local `kTimeout` or `quote()`. Helpers that several files need belong in one of the module's
# headers (for tests: the tests' shared headers). A plug-in's and an ordinary program's own sources
# are few and compiled alone.
#
# Test programs are linked as position-dependent executables (-no-pie), and so are all programs of the
# sanitizer builds: a position-independent program relocates every pointer of its data at start, a
# million of them in a test program under the sanitizers, about half of the CPU time of starting it.
# The programs of the release build that are delivered (kestreld, ploverctl) stay position-independent.
function(hlx_finish_targets)
    _hlx_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
            continue()
        endif()
        get_target_property(libraries ${target} LINK_LIBRARIES)
        set(test_program OFF)
        if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "GTest::|kestreld_test_process")
            set(test_program ON)
        endif()
        if(test_program)
            set(batch ${HLX_UNITY_BATCH})
        elseif(type STREQUAL "STATIC_LIBRARY")
            set(batch ${HLX_LIBRARY_UNITY_BATCH})
        else()
            set(batch 0)
        endif()
        if(batch GREATER 1)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
            # GCC takes a type of an anonymous namespace in an included file for a header's.
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
            endif()
        endif()
        if(type STREQUAL "EXECUTABLE" AND (test_program OR HLX_SANITIZE OR HLX_TSAN))
            target_link_options(${target} PRIVATE -no-pie)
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
