# Build check of how CTest learns each GoogleTest program's tests, run as a test:
#   cmake -DBUILD=<build tree> -P CheckDiscovery.cmake
# Every program is listed when it is linked, as part of the parallel build,
# and its listing has room for a machine busy with other builds: a listing
# that CTest runs itself, one program after another before any test starts,
# with the default time-out of 5 seconds, failed a whole CI run under load.

cmake_minimum_required(VERSION 3.25)

set(min_timeout 60)
set(failures "")

file(GLOB_RECURSE includes ${BUILD}/tests/*_include.cmake)
list(LENGTH includes programs)
if(programs EQUAL 0)
  message(FATAL_ERROR "No test program's discovery file under ${BUILD}/tests")
endif()
foreach(file IN LISTS includes)
  file(READ ${file} text)
  file(RELATIVE_PATH rel ${BUILD} ${file})
  if(text MATCHES "gtest_discover_tests_impl")
    list(APPEND failures "${rel}: the tests are listed when CTest starts, not when the program is built")
  endif()
  if(text MATCHES "TEST_DISCOVERY_TIMEOUT \\[==\\[([0-9]+)")
    if(CMAKE_MATCH_1 LESS min_timeout)
      list(APPEND failures "${rel}: listing time-out ${CMAKE_MATCH_1} s, under ${min_timeout} s")
    endif()
  endif()
endforeach()

# The listings the build runs, with their time-outs (Ninja or Makefiles).
file(GLOB_RECURSE rules ${BUILD}/build.ninja ${BUILD}/build.make)
set(listed 0)
foreach(file IN LISTS rules)
  file(STRINGS ${file} lines REGEX "TEST_DISCOVERY_TIMEOUT=")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "TEST_EXECUTABLE=[^ ]+ [^\n]*TEST_DISCOVERY_TIMEOUT=[0-9]+" found "${line}")
    foreach(one IN LISTS found)
      string(REGEX MATCH "TEST_EXECUTABLE=([^ ]+)" _ "${one}")
      set(program ${CMAKE_MATCH_1})
      string(REGEX MATCH "TEST_DISCOVERY_TIMEOUT=([0-9]+)" _ "${one}")
      math(EXPR listed "${listed} + 1")
      if(CMAKE_MATCH_1 LESS min_timeout)
        list(APPEND failures "${program}: listing time-out ${CMAKE_MATCH_1} s, under ${min_timeout} s")
      endif()
    endforeach()
  endforeach()
endforeach()
if(listed LESS programs)
  list(APPEND failures "${programs} test programs, but the build lists the tests of only ${listed}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Test discovery at risk under load:\n  ${text}")
endif()
message(STATUS "The build lists the tests of all ${programs} programs, each with ${min_timeout} s or more")
