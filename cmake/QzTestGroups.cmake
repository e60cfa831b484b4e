# Registers a GoogleTest program with CTest one entry per test suite (the gtest TEST's first name):
# the suite's tests run in one process, which saves a program start and a fixture per test. A test
# that needs a process of its own is named by pattern ("Suite.Test", "Suite.*") where the program
# is declared, with the reason, and gets a CTest entry of its own.
#
# The list of tests is read from the program when CTest runs (like GoogleTest's PRE_TEST
# discovery), so adding a test needs no reconfigure. A failing entry prints gtest's own
# "[  FAILED  ] Suite.Test" lines, which name every failing test.
#
# Skips: an entry in which no test failed and one or more skipped (GTEST_SKIP: the machine lacks
# what the test needs) shows as "Skipped", by its exit code (SKIP_RETURN_CODE), even when other
# tests of the entry passed; its output names each skipped test and the reason on a line
# "qz-test: skipped Suite.Test: <reason>". An entry with a failure fails, whatever else skipped.
# (Not SKIP_REGULAR_EXPRESSION: it would call an entry skipped whatever its exit code.)
#
# Long tests (QZ_GT_LONG patterns) get an entry each too, with a high cost, so that CTest starts
# them first even without the timings of an earlier run. Entries matching a QZ_GT_ONE_AT_A_TIME
# pattern share one resource lock: CTest runs them one after another, so they cost more still and
# their chain starts before the other long tests (left to the end, it would run nearly alone on a
# small machine). Entries matching a QZ_GT_TWO_PROGRAMS pattern count as two processors.
#
# Included by CTest with QZ_GT_EXE, QZ_GT_NAME, QZ_GT_DIR, QZ_GT_TIMEOUT, QZ_GT_OWN, QZ_GT_LONG,
# QZ_GT_ONE_AT_A_TIME and QZ_GT_TWO_PROGRAMS set.

if(NOT EXISTS "${QZ_GT_EXE}")
  add_test("${QZ_GT_NAME}_NOT_BUILT" "${QZ_GT_EXE}")
  return()
endif()

execute_process(COMMAND "${QZ_GT_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${QZ_GT_DIR}"
                OUTPUT_VARIABLE qz_gt_out ERROR_VARIABLE qz_gt_err RESULT_VARIABLE qz_gt_rc
                TIMEOUT 120)
if(NOT qz_gt_rc EQUAL 0)
  message(WARNING "${QZ_GT_NAME}: --gtest_list_tests failed (${qz_gt_rc}): ${qz_gt_err}")
  add_test("${QZ_GT_NAME}_LIST_FAILED" "${QZ_GT_EXE}" --gtest_list_tests)
  return()
endif()

# Comments (value parameters, type parameters) go first: they may hold any character.
string(REGEX REPLACE "  #[^\n]*" "" qz_gt_out "${qz_gt_out}")
string(REPLACE ";" "" qz_gt_out "${qz_gt_out}")
string(REPLACE "\n" ";" qz_gt_lines "${qz_gt_out}")

# Patterns of tests that keep a process of their own, as regular expressions.
function(qz_gt_patterns out)
  set(res "")
  foreach(pattern IN LISTS ARGN)
    string(REPLACE "." "\\." re "${pattern}")
    string(REPLACE "*" ".*" re "${re}")
    list(APPEND res "^${re}$")
  endforeach()
  set(${out} "${res}" PARENT_SCOPE)
endfunction()
qz_gt_patterns(qz_gt_long_res ${QZ_GT_LONG})
qz_gt_patterns(qz_gt_lock_res ${QZ_GT_ONE_AT_A_TIME})
qz_gt_patterns(qz_gt_two_res ${QZ_GT_TWO_PROGRAMS})
qz_gt_patterns(qz_gt_own_res ${QZ_GT_OWN} ${QZ_GT_LONG})

set(qz_gt_suites "")
set(qz_gt_suite "")
foreach(line IN LISTS qz_gt_lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(qz_gt_suite "${CMAKE_MATCH_1}")
    list(APPEND qz_gt_suites "${qz_gt_suite}")
    set("qz_gt_own_${qz_gt_suite}" "")
    set("qz_gt_count_${qz_gt_suite}" 0)
  elseif(line MATCHES "^  ([^ ]+)" AND NOT qz_gt_suite STREQUAL "")
    set(full "${qz_gt_suite}.${CMAKE_MATCH_1}")
    math(EXPR "qz_gt_count_${qz_gt_suite}" "${qz_gt_count_${qz_gt_suite}} + 1")
    foreach(re IN LISTS qz_gt_own_res)
      if(full MATCHES "${re}")
        list(APPEND "qz_gt_own_${qz_gt_suite}" "${full}")
        break()
      endif()
    endforeach()
  endif()
endforeach()

# Gives the test the property when its filter matches one of the expressions.
function(qz_gt_set_when_matched name filter expressions property value)
  foreach(re IN LISTS expressions)
    if(filter MATCHES "${re}")
      set_tests_properties("${name}" PROPERTIES ${property} "${value}")
      return()
    endif()
  endforeach()
endfunction()

function(qz_gt_add name filter)
  get_property(taken GLOBAL PROPERTY QZ_GT_TAKEN_NAMES)
  list(FIND taken "${name}" at)
  if(NOT at EQUAL -1)
    set(name "${name}@${QZ_GT_NAME}")
  endif()
  set_property(GLOBAL APPEND PROPERTY QZ_GT_TAKEN_NAMES "${name}")
  add_test("${name}" "${QZ_GT_EXE}" "--gtest_filter=${filter}")
  # The program exits with 77 when no test failed and one or more skipped (tests/support/test_main.cpp).
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${QZ_GT_DIR}" TIMEOUT "${QZ_GT_TIMEOUT}"
                                            SKIP_RETURN_CODE 77)
  qz_gt_set_when_matched("${name}" "${filter}" "${qz_gt_long_res}" COST 1000)
  # A long play slows the game's clock to keep up with it on a busy machine, and takes the longer
  # for it: its bound against a stuck program is wider.
  qz_gt_set_when_matched("${name}" "${filter}" "${qz_gt_long_res}" TIMEOUT 1800)
  qz_gt_set_when_matched("${name}" "${filter}" "${qz_gt_lock_res}" RESOURCE_LOCK "${QZ_GT_NAME}_one_at_a_time")
  qz_gt_set_when_matched("${name}" "${filter}" "${qz_gt_lock_res}" COST 2000)
  qz_gt_set_when_matched("${name}" "${filter}" "${qz_gt_two_res}" PROCESSORS 2)
endfunction()

foreach(suite IN LISTS qz_gt_suites)
  set(own "${qz_gt_own_${suite}}")
  list(LENGTH own own_count)
  if(own_count LESS qz_gt_count_${suite})
    if(own_count EQUAL 0)
      qz_gt_add("${suite}" "${suite}.*")
    else()
      string(REPLACE ";" ":" excluded "${own}")
      qz_gt_add("${suite}" "${suite}.*:-${excluded}")
    endif()
  endif()
  foreach(test IN LISTS own)
    qz_gt_add("${test}" "${test}")
  endforeach()
endforeach()
