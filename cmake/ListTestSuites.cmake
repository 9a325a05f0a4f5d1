# Run after a test program links: lists its GoogleTest suites and writes a
# CTest script with one test per suite (a filter "<suite>.*"), so a suite's
# cases share one process instead of paying the sanitizers' start-up each.
# Expects EXE, OUT, NAME, LABEL, DISPLAY (0 or 1) and WORKDIR.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start at the line's beginning ("Suite." or "Prefix/Suite/0.  #
# TypeParam = ..."); their cases follow indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_"
         AND NOT suite MATCHES "^DISABLED_")
    if(count_${suite} EQUAL 0)
      list(APPEND suites "${suite}")
    endif()
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(script "")
set(cases 0)
foreach(suite IN LISTS suites)
  math(EXPR cases "${cases} + ${count_${suite}}")
  set(test "${NAME}/${suite}")
  # Each case keeps the five minutes it had as a test of its own, up to
  # twenty for the suite: a hang still ends the run in time.
  math(EXPR timeout "${count_${suite}} * 300")
  if(timeout GREATER 1200)
    set(timeout 1200)
  endif()
  string(APPEND script "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${LABEL}]==]"
    " WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${timeout} ENVIRONMENT ALSOFT_DRIVERS=null")
  if(DISPLAY)
    string(APPEND script " RESOURCE_GROUPS displays:1 ENVIRONMENT_MODIFICATION ZRC_OWNS_DISPLAY=set:1")
  endif()
  string(APPEND script ")\n")
endforeach()
# The run's closing table counts the cases from this line.
string(PREPEND script "# cases: ${cases}\n")
if(NOT suites)
  message(FATAL_ERROR "${EXE} lists no tests")
endif()

# Written beside and renamed, so an interrupted build leaves no half list.
file(WRITE "${OUT}.tmp" "${script}")
file(RENAME "${OUT}.tmp" "${OUT}")
