# The end-to-end tests wait for states, not times: a fixed wait that stands
# for "until the program has done X" fails on a busy machine. Only the
# driver's WaitUntil (its polling step) and SettleEvents (a pause before
# asserting that nothing happened) may call qWait.
#   cmake -DFOLDER=<tests/app_e2e> -P no_fixed_waits.cmake
file(GLOB sources "${FOLDER}/*.cpp" "${FOLDER}/*.h")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "qWait\\(")
  get_filename_component(name "${source}" NAME)
  list(LENGTH lines count)
  set(allowed 0)
  if(name STREQUAL "program_driver.h")
    set(allowed 2)
  endif()
  if(NOT count EQUAL allowed)
    string(APPEND found "\n${name}: ${count} lines call qWait (allowed ${allowed}):")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      string(APPEND found "\n    ${line}")
    endforeach()
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "fixed waits in the end-to-end tests; wait for a state with WaitUntil, "
                      "or use SettleEvents before asserting that nothing happened:${found}")
endif()
