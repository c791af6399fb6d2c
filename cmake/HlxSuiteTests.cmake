# Run after a test program is built (cmake -P): lists its tests and writes CTEST_FILE with one CTest
# entry per test suite, which runs that suite's tests in one process (--gtest_filter=<suite>.*).
#
# Arguments (-D): TEST_EXECUTABLE, TEST_EXECUTOR (may be empty), CTEST_FILE, WORKING_DIR, LABEL,
# TIMEOUT (seconds for one test), WEIGHT (cost of one test for the order of the run), DISCOVERY_TIMEOUT.
#
# A suite's entry may take the time-out of one test, and a minute more for each further test. Entries
# start in the order of their weight times their number of tests, the heaviest first, so that a long
# suite does not start last. gtest prints every test's name and result, and "[  FAILED  ]" names each
# failing test; scripts/test lists them at the end of a failed run.

execute_process(COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests --gtest_also_run_disabled_tests
    WORKING_DIRECTORY "${WORKING_DIR}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    string(REPLACE "\n" "\n    " output "    ${output}")
    message(FATAL_ERROR "Cannot list the tests of ${TEST_EXECUTABLE} (${result}):\n${output}")
endif()

# The listing: a suite at the start of a line ("Suite." or "Prefix/Suite.", maybe a "# TypeParam"
# comment after it), its tests indented by two spaces.
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
    elseif(suite AND line MATCHES "^  [^ ]")
        math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
    set(count ${count_${suite}})
    if(count EQUAL 0)
        continue()
    endif()
    math(EXPR timeout "${TIMEOUT} + 60 * (${count} - 1)")
    math(EXPR cost "${WEIGHT} * ${count}")
    string(APPEND script
        "add_test([==[${suite}]==] ${TEST_EXECUTOR} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
        " --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
        " LABELS [==[${LABEL}]==] TIMEOUT ${timeout} COST ${cost})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
