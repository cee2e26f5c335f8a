# CTest runs the test suites of a test program a few at a time, each group
# in a process of its own: "<folder>/<Suite>" or "<folder>/<Suite>+<Suite>..",
# the program run with --gtest_filter=<Suite>.*:<Suite>.*... A process per
# test paid the program's start for each of two thousand tests, and under
# the sanitizers that start (loading and relocating the instrumented
# libraries, mapping their checks' memory, the leak check at the end) takes
# a second of a loaded core, so a process per suite still spent minutes of
# a two-core run starting five hundred of them. A group closes at
# LUMERAK_SUITE_GROUP suites or at LUMERAK_SUITE_GROUP_TESTS tests, so that
# suites of many tests keep to themselves and the groups stay short enough
# to spread over two cores; a suite known to be long runs alone, started
# first (LUMERAK_LONG_SUITES). A suite's tests share their fixture's kind of
# set-up and nothing else; the programs run whole too, and so do groups.
#
# The suites are listed after each link by the program itself
# (--gtest_list_tests), as GoogleTest's own discovery does, into a file
# CTest includes. A suite whose tests all skip exits 77 (test_main), which
# CTest reports as skipped; a failing test fails its suite, and
# --output-on-failure shows which. Each entry carries the leak checker's
# list of what the system's libraries keep until exit (tests/lsan.supp), so
# that ctest run by hand in a sanitizer build judges leaks as the test
# script does.
#
#   lumerak_add_test_suites(TARGET FOLDER)   in a CMakeLists.txt
#   cmake -D TEST_EXECUTABLE=... -D TEST_PREFIX=... -D TEST_WORKING_DIR=...
#         -D CTEST_FILE=... -P TestSuites.cmake   (run after the link)

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(SET CMP0057 NEW)
  # One CTest entry: Name runs the program with --gtest_filter=Filter; Cost
  # above 0 makes CTest start it before the others.
  macro(lumerak_suite_test name filter cost)
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${LSAN_SUPPRESSIONS}:print_suppressions=0]==]"
      " SKIP_RETURN_CODE 77")
    if(${cost} GREATER 0)
      string(APPEND script " COST ${cost}")
    endif()
    string(APPEND script ")\n")
  endmacro()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  string(REPLACE "," ";" split_suites "${SPLIT_SUITES}")
  string(REPLACE "," ";" long_suites "${LONG_SUITES}")
  # A command written before groups were known: a suite to a group.
  if(NOT GROUP_SUITES)
    set(GROUP_SUITES 1)
  endif()
  if(NOT GROUP_TESTS)
    set(GROUP_TESTS 1)
  endif()
  set(script "")
  set(count 0)
  set(split OFF)
  # The group being gathered: its name, filter, suites and tests.
  set(group_name "")
  set(group_filter "")
  set(group_suites 0)
  set(group_tests 0)
  macro(lumerak_close_group)
    if(group_suites GREATER 0)
      lumerak_suite_test("${TEST_PREFIX}${group_name}" "${group_filter}" 0)
    endif()
    set(group_name "")
    set(group_filter "")
    set(group_suites 0)
    set(group_tests 0)
  endmacro()
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column ("Suite." or, for typed
    # tests, "Suite.  # TypeParam = ..."); its tests' lines are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      # A value-parameterised suite ("Each/PhotoSamples") is named in the
      # list with or without its instantiation's prefix.
      string(REGEX REPLACE "^.*/" "" fixture "${suite}")
      if(group_suites GREATER_EQUAL GROUP_SUITES OR group_tests GREATER_EQUAL GROUP_TESTS)
        lumerak_close_group()
      endif()
      if(suite IN_LIST split_suites OR fixture IN_LIST split_suites)
        set(split ON)
      elseif(suite IN_LIST long_suites OR fixture IN_LIST long_suites)
        # A long suite keeps to itself and starts before the groups, so
        # that it does not run on alone at the end of a two-core run.
        set(split LONG)
        lumerak_suite_test("${TEST_PREFIX}${suite}" "${suite}.*" 500)
      else()
        set(split OFF)
        if(group_suites GREATER 0)
          string(APPEND group_name "+")
          string(APPEND group_filter ":")
        endif()
        string(APPEND group_name "${suite}")
        string(APPEND group_filter "${suite}.*")
        math(EXPR group_suites "${group_suites} + 1")
      endif()
      math(EXPR count "${count} + 1")
    elseif(line MATCHES "^  ([^ #]+)")
      if(split STREQUAL "ON")
        # A long suite runs a process per test, started first, so that on
        # two cores its tests overlap each other and the rest.
        lumerak_suite_test("${TEST_PREFIX}${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}" 1000)
      elseif(NOT split)
        math(EXPR group_tests "${group_tests} + 1")
      endif()
    endif()
  endforeach()
  lumerak_close_group()
  if(count EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
  endif()
  file(WRITE "${CTEST_FILE}" "${script}")
  return()
endif()

set(LUMERAK_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
# Suites whose tests each take long (developing a sample camera file each,
# the held-worker table's groups of rows): one CTest entry per test,
# comma-separated. Not a cache entry, so that a build folder made before a
# suite joined the list splits it too.
set(LUMERAK_SPLIT_SUITES "PhotoSamples,SampleEdgesTest,HeldWorkerTable")
# Suites that take a minute or more of a loaded two-core run: each runs in a
# process of its own, started first.
set(LUMERAK_LONG_SUITES
    "Resample,FilterResample,StorageDifferential,LKBitmapConvert,StoredFormsSweep,JpegCodecTest,GifCodecTest,RxGIFTest")
# How many suites, and from how many tests on, make a group (see the top).
set(LUMERAK_SUITE_GROUP 4)
set(LUMERAK_SUITE_GROUP_TESTS 12)

function(lumerak_add_test_suites target folder)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_PREFIX=${folder}/"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "CTEST_FILE=${ctest_file}"
            -D "SPLIT_SUITES=${LUMERAK_SPLIT_SUITES}"
            -D "LONG_SUITES=${LUMERAK_LONG_SUITES}"
            -D "GROUP_SUITES=${LUMERAK_SUITE_GROUP}"
            -D "GROUP_TESTS=${LUMERAK_SUITE_GROUP_TESTS}"
            -D "LSAN_SUPPRESSIONS=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
            -P "${LUMERAK_TEST_SUITES_SCRIPT}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
