# The symbol-library builder links no Qt Widgets: it writes drawing records
# only, and must build and run where no widget library is installed.
#   cmake -DTOOL=<qel_schlib> -P no_widgets.cmake
find_program(LDD ldd)
if(NOT LDD)
  message("no ldd here; nothing to check")
  return()
endif()
execute_process(COMMAND "${LDD}" "${TOOL}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${TOOL} failed: ${err}")
endif()
message("${out}")
if(out MATCHES "libQt[0-9]*Widgets")
  message(FATAL_ERROR "${TOOL} links Qt Widgets")
endif()
if(NOT out MATCHES "libQt[0-9]*Core")
  message(FATAL_ERROR "ldd shows no Qt library at all; the check would prove nothing")
endif()
