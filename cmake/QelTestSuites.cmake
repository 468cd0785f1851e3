# Runs inside ctest (a test include file of each test program, written by
# _qel_test_executable): lists the program's GoogleTest suites and adds one
# ctest test per suite, which runs the whole suite in one process. A test
# program under the sanitizers takes about half a second to start and to
# check for leaks at exit, so one process per suite instead of one per test
# saves most of that on a machine of few cores. The list is written again
# whenever the program is newer than it.
#
# Set by the include file: QEL_SUITES_EXE (the program), QEL_SUITES_FILE (the
# list to write), QEL_SUITES_HOME (QELSTUDIO_HOME of the tests), QEL_SUITES_QT
# (ON for a Qt program: offscreen platform), QEL_SUITES_LABEL (a label or "").

if(NOT EXISTS "${QEL_SUITES_FILE}" OR NOT "${QEL_SUITES_FILE}" IS_NEWER_THAN "${QEL_SUITES_EXE}"
   OR NOT "${QEL_SUITES_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  get_filename_component(program "${QEL_SUITES_EXE}" NAME)
  if(NOT EXISTS "${QEL_SUITES_EXE}")
    # Not built: one test that fails and says so.
    file(WRITE "${QEL_SUITES_FILE}"
         "add_test([==[${program}_NOT_BUILT]==] [==[${program}_NOT_BUILT]==])\n")
  else()
    # The program lists its tests in the tests' environment; ctest's own is
    # put back after, so that no test inherits it.
    set(variables QELSTUDIO_HOME QT_QPA_PLATFORM)
    set(values "${QEL_SUITES_HOME}" offscreen)
    foreach(variable value IN ZIP_LISTS variables values)
      set(had_${variable} FALSE)
      if(DEFINED ENV{${variable}})
        set(had_${variable} TRUE)
        set(saved_${variable} "$ENV{${variable}}")
      endif()
      set(ENV{${variable}} "${value}")
    endforeach()
    execute_process(COMMAND "${QEL_SUITES_EXE}" --gtest_list_tests
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
    foreach(variable IN LISTS variables)
      if(had_${variable})
        set(ENV{${variable}} "${saved_${variable}}")
      else()
        unset(ENV{${variable}})
      endif()
    endforeach()
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${program} --gtest_list_tests failed (${result}):\n${listing}${errors}")
    endif()
    set(script "")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      # A suite's line is its name and a dot, perhaps with a "# TypeParam"
      # comment; the tests under it are indented.
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        string(APPEND script
               "add_test([==[${suite}]==] [==[${QEL_SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
               "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT "
               "[==[QELSTUDIO_HOME=${QEL_SUITES_HOME}]==]")
        if(QEL_SUITES_QT)
          string(APPEND script " ENVIRONMENT_MODIFICATION [==[QT_QPA_PLATFORM=set:offscreen]==]")
        endif()
        if(NOT "${QEL_SUITES_LABEL}" STREQUAL "")
          string(APPEND script " LABELS [==[${QEL_SUITES_LABEL}]==]")
        endif()
        string(APPEND script ")\n")
      endif()
    endforeach()
    file(WRITE "${QEL_SUITES_FILE}" "${script}")
  endif()
endif()
include("${QEL_SUITES_FILE}")
