# One library target per source folder. Sources are picked up by glob so that a
# new topic file needs no edit here; CONFIGURE_DEPENDS re-globs on each build.
#
# qel_add_library(<target> DIR <folder> [QT] [SUBDIRS <folders>...] [DEPS <targets>...]
#                 [EXTRA_SOURCES <files>...])
#   SUBDIRS are topic folders below DIR that belong to the same library.
#   QT marks a view-layer library (Qt Widgets, automoc). Model libraries never
#   link Qt, so a Qt include in model code fails to compile.
#
# Precompiled headers: the Qt and GoogleTest headers are most of what a view
# or test source parses (a model source gains nothing from the standard
# headers alone: loading them costs what parsing them does). Each group's
# headers are compiled once, by a small holder target, and every library or
# test program of the group reuses that (REUSE_FROM). A precompiled header is only valid under the flags it was
# made with, so a holder compiles as its users do: static libraries
# position-independent, test programs as executables. Qt Test defines the
# test's folders, so the holder of the Qt tests' header serves only the test
# programs of the folder it is made in.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.
set(QEL_PCH_STD <algorithm> <cmath> <cstdlib> <functional> <map> <memory> <set> <string> <vector>)
set(QEL_PCH_QT
    <QAction> <QApplication> <QCheckBox> <QDialog> <QDialogButtonBox> <QFontMetrics> <QGridLayout>
    <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter>
    <QPushButton> <QRadioButton> <QScrollBar> <QString> <QTimer> <QVBoxLayout> <QWidget>)
set(QEL_QT_LIBRARIES Qt6::Widgets Qt6::Gui Qt6::Core Qt6::PrintSupport Qt6::Svg)

# _qel_pch_holder(<name> <OBJECT|EXECUTABLE> <link targets> <headers>...): the
# target that compiles a group's precompiled header; built only for its users.
function(_qel_pch_holder name kind links)
  if(TARGET ${name})
    return()
  endif()
  set(source "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
  if(kind STREQUAL "EXECUTABLE")
    file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
    add_executable(${name} EXCLUDE_FROM_ALL "${source}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/pch")
  else()
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiles the shared precompiled header.\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${source}")
  endif()
  target_link_libraries(${name} PRIVATE ${links})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# qel_use_pch(<target> QT_LIBRARY|TEST|QT_TEST): <target> reuses its group's
# precompiled header.
function(qel_use_pch target group)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  if(group STREQUAL "QT_LIBRARY")
    _qel_pch_holder(qel_pch_qt_library OBJECT "${QEL_QT_LIBRARIES}" ${QEL_PCH_STD} ${QEL_PCH_QT})
    set(holder qel_pch_qt_library)
  elseif(group STREQUAL "TEST")
    _qel_pch_holder(qel_pch_test EXECUTABLE "GTest::gtest" ${QEL_PCH_STD} <gtest/gtest.h>)
    set(holder qel_pch_test)
  else()
    _qel_pch_holder(qel_pch_qt_test EXECUTABLE "${QEL_QT_LIBRARIES};Qt6::Test;GTest::gtest"
                    ${QEL_PCH_STD} ${QEL_PCH_QT} <QTest> <gtest/gtest.h>)
    set(holder qel_pch_qt_test)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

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
      target_link_libraries(${target} PUBLIC ${QEL_QT_LIBRARIES})
      qel_use_pch(${target} QT_LIBRARY)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    if(ARG_QT)
      target_link_libraries(${target} INTERFACE ${QEL_QT_LIBRARIES})
    endif()
  endif()
endfunction()

# qel_add_test_program(<target> DIR <folder> [QT] [SUBDIRS <folders>...] DEPS <targets>...)
#   One GoogleTest program per library, from the folder's *_test.cpp files.
#   View tests run on Qt's offscreen platform and share the one helper that
#   creates their QApplication; every test sees the staged tree as its
#   installation folder.
#   Tests that start threads live in *_threads_test.cpp files. They form a
#   second program, <target> with "_tests" replaced by "_threads_tests" (e.g.
#   qel_platform_threads_tests), whose tests carry the ctest label "threads",
#   so that the ThreadSanitizer build can build and run only them.
function(qel_add_test_program target)
  cmake_parse_arguments(ARG "QT" "DIR" "DEPS;SUBDIRS" ${ARGN})
  set(test_globs "${ARG_DIR}/*_test.cpp")
  set(helper_globs "${ARG_DIR}/*_helpers.cpp")
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND test_globs "${ARG_DIR}/${sub}/*_test.cpp")
    list(APPEND helper_globs "${ARG_DIR}/${sub}/*_helpers.cpp")
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  file(GLOB helpers CONFIGURE_DEPENDS ${helper_globs})
  set(thread_tests ${tests})
  list(FILTER thread_tests INCLUDE REGEX "_threads_test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "_threads_test\\.cpp$")
  string(REGEX REPLACE "_tests$" "_threads_tests" threads_target "${target}")
  if(threads_target STREQUAL target)
    set(threads_target "${target}_threads")
  endif()
  if(tests)
    _qel_test_executable(${target} "" ${tests} ${helpers})
  endif()
  if(thread_tests)
    _qel_test_executable(${threads_target} threads ${thread_tests} ${helpers})
    set_property(GLOBAL APPEND PROPERTY QEL_THREADS_TEST_TARGETS ${threads_target})
  endif()
endfunction()

# _qel_test_executable(<target> <label or ""> <sources>...), with ARG_QT and
# ARG_DEPS of the caller.
macro(_qel_test_executable exe label)
  set(exe_sources ${ARGN})
  if(ARG_QT)
    list(APPEND exe_sources "${PROJECT_SOURCE_DIR}/tests/common/qt_application_helpers.cpp")
  endif()
  add_executable(${exe} ${exe_sources})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE QEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                            QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_QT)
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_link_libraries(${exe} PRIVATE Qt6::Test)
    qel_use_pch(${exe} QT_TEST)
  else()
    qel_use_pch(${exe} TEST)
  endif()
  # One ctest test per GoogleTest suite, listed when ctest runs
  # (cmake/QelTestSuites.cmake).
  set(suites_include "${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites_include.cmake")
  file(WRITE "${suites_include}"
       "set(QEL_SUITES_EXE [==[${CMAKE_BINARY_DIR}/tests/${exe}]==])\n"
       "set(QEL_SUITES_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake]==])\n"
       "set(QEL_SUITES_HOME [==[${QEL_STAGE_DIR}]==])\n"
       "set(QEL_SUITES_QT [==[${ARG_QT}]==])\n"
       "set(QEL_SUITES_LABEL [==[${label}]==])\n"
       "include([==[${PROJECT_SOURCE_DIR}/cmake/QelTestSuites.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_include}")
endmacro()
