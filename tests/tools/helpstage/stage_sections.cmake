# Stages TOPICS into WORK with the REQUIRED list, then checks what was made:
# a context of one topic is that topic, a context of two a page that links
# each, at the context's section where the topic has one.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${TOOL}" --require "${REQUIRED}" "${TOPICS}" "${WORK}" RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "staging failed (${rc}): ${err}")
endif()
file(READ "${WORK}/501.html" single)
if(NOT single MATCHES "<title>Filters</title>")
  message(FATAL_ERROR "501.html is not the topic Filters")
endif()
file(READ "${WORK}/502.html" shared)
if(NOT shared MATCHES "href=\"filters.html#context-502\"" OR NOT shared MATCHES "href=\"notch.html\"")
  message(FATAL_ERROR "502.html does not link both topics at the context's section: ${shared}")
endif()
if(NOT EXISTS "${WORK}/index.html")
  message(FATAL_ERROR "no index")
endif()
# The help project: the index words at their sections, the topic files and
# none of the per-context copies.
file(READ "${WORK}/qelstudio.qhp" project)
if(NOT project MATCHES "<keyword name=\"notch filter\" ref=\"filters.html#context-502\"/>"
   OR NOT project MATCHES "<keyword name=\"filters\" ref=\"filters.html\"/>"
   OR NOT project MATCHES "<file>notch.html</file>" OR project MATCHES "<file>50[12].html</file>")
  message(FATAL_ERROR "the help project does not hold the index words and topics: ${project}")
endif()
