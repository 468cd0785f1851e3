# One library target per source folder. Sources are picked up by glob so that a
# new topic file needs no edit here; CONFIGURE_DEPENDS re-globs on each build.
#
# qel_add_library(<target> DIR <folder> [QT] [SUBDIRS <folders>...] [DEPS <targets>...]
#                 [EXTRA_SOURCES <files>...])
#   SUBDIRS are topic folders below DIR that belong to the same library.
#   QT marks a view-layer library (Qt Widgets, automoc). Model libraries never
#   link Qt, so a Qt include in model code fails to compile.
function(qel_add_library target)
  cmake_parse_arguments(ARG "QT" "DIR" "DEPS;EXTRA_SOURCES;SUBDIRS" ${ARGN})
  set(source_globs "${ARG_DIR}/*.cpp")
  set(header_globs "${ARG_DIR}/*.h")
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND source_globs "${ARG_DIR}/${sub}/*.cpp")
    list(APPEND header_globs "${ARG_DIR}/${sub}/*.h")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
  file(GLOB headers CONFIGURE_DEPENDS ${header_globs})
  list(APPEND sources ${ARG_EXTRA_SOURCES})
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
      target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::Gui Qt6::Core Qt6::PrintSupport Qt6::Svg)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    if(ARG_QT)
      target_link_libraries(${target} INTERFACE Qt6::Widgets Qt6::Gui Qt6::Core Qt6::PrintSupport Qt6::Svg)
    endif()
  endif()
endfunction()

# qel_add_test_program(<target> DIR <folder> [QT] [SUBDIRS <folders>...] DEPS <targets>...)
#   One GoogleTest program per library, from the folder's *_test.cpp files.
#   View tests run on Qt's offscreen platform and share the one helper that
#   creates their QApplication; every test sees the staged tree as its
#   installation folder.
function(qel_add_test_program target)
  cmake_parse_arguments(ARG "QT" "DIR" "DEPS;SUBDIRS" ${ARGN})
  set(test_globs "${ARG_DIR}/*_test.cpp" "${ARG_DIR}/*_helpers.cpp")
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND test_globs "${ARG_DIR}/${sub}/*_test.cpp" "${ARG_DIR}/${sub}/*_helpers.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${test_globs})
  if(NOT sources)
    return()
  endif()
  if(ARG_QT)
    list(APPEND sources "${PROJECT_SOURCE_DIR}/tests/common/qt_application_helpers.cpp")
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE QEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                               QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One variable per property: a two-entry ENVIRONMENT list would be split
  # apart on its way through gtest_discover_tests.
  set(qt_env "")
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE Qt6::Test)
    set(qt_env ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QELSTUDIO_HOME=${QEL_STAGE_DIR}" ${qt_env})
endfunction()
