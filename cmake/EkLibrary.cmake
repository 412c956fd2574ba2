# ek_library(<name> [DEPS ...] [SYSTEM_DEPS ...])
# One static library per folder: every .cpp below the calling folder is compiled,
# the repository root is the include root ("core/ek_string.h").
function(ek_library name)
  cmake_parse_arguments(EK "" "" "DEPS;SYSTEM_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(pattern ${EK_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${EK_DEPS} ${EK_SYSTEM_DEPS})
  set_property(GLOBAL APPEND PROPERTY EK_LIBRARIES ${name})
endfunction()

# Headers every test file can compile first, precompiled once per suite
# (EK_TEST_PCH): GoogleTest, the standard library and the most included
# project headers.
set(EK_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <chrono> <cstdint> <cstdlib> <cstring> <filesystem>
    <functional> <map> <memory> <string> <thread> <vector> <core/ek_exception.h> <core/ek_enum_tables.h>)
# For suites on the control framework: its most included headers besides.
set(EK_TEST_PCH_CONTROLS_HEADERS <controls/ek_control.h> <controls/ek_window.h> <widgets/ek_button.h>)
# Off by default: on this project's test files the header saved about 15 % of
# the compiler's user time but cost twice the system time in loading it, so a
# cold build took no less (measured with 8 processors shared, load 35-45).
option(EK_TEST_PCH "Precompiled headers for the test suites" OFF)

# Test processes: a suite's tests run in groups of whole fixtures, one process
# per group (the fixtures' names read from the sources), which saves starting a
# process, loading the stack and setting up its globals for every test. A group
# holds about EK_TEST_GROUP_SIZE tests; 0 starts one process per test, listed by
# gtest_discover_tests. Fixtures in EK_TEST_ISOLATED keep a process per test
# (they rely on a fresh process). A last group per suite runs whatever no
# fixture pattern caught, so every test runs once.
set(EK_TEST_GROUP_SIZE 24 CACHE STRING "Tests per CTest entry (0: one entry per test)")
set(EK_TEST_ISOLATED "" CACHE STRING "Fixtures whose tests each run in their own process")

# Test files per translation unit (cmake/EkTestBatch.cmake): each batch parses
# GoogleTest, the standard library and the shared headers once for all its
# files. 0 or 1 compiles every file alone (the quickest rebuild after editing
# one test file). Files that cannot share a unit are found and compiled alone
# (ek_test_batch_group). With 8, compiling the vector and widget suites
# took half the processor time of one unit per file, and the largest batch
# stays well within the build's length.
set(EK_TEST_BATCH 8 CACHE STRING "Test files per translation unit (0: one unit per file)")
include(${CMAKE_CURRENT_LIST_DIR}/EkTestBatch.cmake)

# The sources a test program compiles for its test files: batch sources made
# at build time, and the files that stay alone.
function(ek_test_batch_sources target sources out)
  if(EK_TEST_BATCH LESS_EQUAL 1)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(alone "")
  set(groups "")
  foreach(source ${sources})
    ek_test_batch_group(${PROJECT_SOURCE_DIR} ${source} group reason)
    if(group STREQUAL "alone")
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      message(STATUS "${relative}: compiled alone, ${reason}")
      list(APPEND alone ${source})
      continue()
    endif()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(files_${group} "")
    endif()
    list(APPEND files_${group} ${source})
  endforeach()
  set(result ${alone})
  foreach(group ${groups})
    # Batches of nearly equal sizes, the files in their order.
    list(LENGTH files_${group} count)
    math(EXPR batches "(${count} + ${EK_TEST_BATCH} - 1) / ${EK_TEST_BATCH}")
    math(EXPR last "${batches} - 1")
    foreach(index RANGE ${last})
      math(EXPR first "${index} * ${count} / ${batches}")
      math(EXPR end "(${index} + 1) * ${count} / ${batches}")
      math(EXPR length "${end} - ${first}")
      list(SUBLIST files_${group} ${first} ${length} files)
      if(length EQUAL 1)
        list(APPEND result ${files})
        continue()
      endif()
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_${group}_${index}.cpp)
      string(REPLACE ";" "|" list "${files}")
      add_custom_command(
        OUTPUT ${batch}
        COMMAND ${CMAKE_COMMAND} -DEK_ROOT=${PROJECT_SOURCE_DIR} -DOUT=${batch} -DFILES=${list} -DGROUP=${group}
                -P ${PROJECT_SOURCE_DIR}/cmake/EkTestBatch.cmake
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/EkTestBatch.cmake
        COMMENT "Batching ${length} test files of ${target}"
        VERBATIM)
      list(APPEND result ${batch})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ek_test_suite(<name> DEPS ... [GROUP_SIZE n]): one GoogleTest executable from
# every .cpp of the calling folder, its tests registered with CTest. GROUP_SIZE
# sets the suite's tests per CTest entry where its tests are slow (programs run
# as processes), so that no one entry holds up a parallel run; such entries
# also start first (a high COST: CTest has no timings on a fresh build tree).
function(ek_test_suite name)
  cmake_parse_arguments(EK "" "GROUP_SIZE" "DEPS" ${ARGN})
  set(group_size ${EK_TEST_GROUP_SIZE})
  if(DEFINED EK_GROUP_SIZE AND EK_TEST_GROUP_SIZE GREATER 0)
    set(group_size ${EK_GROUP_SIZE})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  ek_test_batch_sources(${name} "${sources}" units)
  add_executable(${name} ${units})
  target_link_libraries(${name} PRIVATE ${EK_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE EK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" EK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Test code needs little optimisation, and compiling it is most of a test run.
  target_compile_options(${name} PRIVATE -O1)
  if(EK_TEST_PCH)
    set(pch ${EK_TEST_PCH_HEADERS})
    foreach(dep ${EK_DEPS})
      if(dep MATCHES "^ek_(test_support|widgets|setup|setup_harness|editors|presets|styles|styleconfig)$")
        list(APPEND pch ${EK_TEST_PCH_CONTROLS_HEADERS})
        break()
      endif()
    endforeach()
    target_precompile_headers(${name} PRIVATE ${pch})
  endif()
  set(environment "EK_SOURCE_DIR=${PROJECT_SOURCE_DIR};EK_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(EK_TEST_GROUP_SIZE LESS_EQUAL 0)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  # The fixtures in the order of the sources, with their numbers of tests.
  set(fixtures "")
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t]*[A-Za-z_][A-Za-z0-9_]*")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*[A-Z_]+\\([ \t]*([A-Za-z_][A-Za-z0-9_]*).*" "\\1" fixture "${line}")
      if(NOT DEFINED count_${fixture})
        list(APPEND fixtures ${fixture})
        set(count_${fixture} 0)
      endif()
      math(EXPR count_${fixture} "${count_${fixture}} + 1")
    endforeach()
  endforeach()
  set(all "")
  set(group "")
  set(size 0)
  set(index 0)
  list(LENGTH fixtures left)
  foreach(fixture ${fixtures})
    math(EXPR left "${left} - 1")
    set(patterns "${fixture}.*:*/${fixture}.*:${fixture}/*")
    string(APPEND all ":${patterns}")
    if(fixture IN_LIST EK_TEST_ISOLATED)
      gtest_discover_tests(${name} TEST_FILTER "${fixture}.*:*/${fixture}.*:${fixture}/*" TEST_PREFIX "${fixture}:"
                           DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ENVIRONMENT "${environment}")
      continue()
    endif()
    string(APPEND group ":${patterns}")
    math(EXPR size "${size} + ${count_${fixture}}")
    if(size GREATER_EQUAL group_size OR left EQUAL 0)
      math(EXPR index "${index} + 1")
      string(SUBSTRING "${group}" 1 -1 filter)
      add_test(NAME ${name}.${index} COMMAND ${name} --gtest_filter=${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set(cost ${size})
      if(DEFINED EK_GROUP_SIZE)
        math(EXPR cost "${size} * 100")
      endif()
      set_tests_properties(${name}.${index} PROPERTIES ENVIRONMENT "${environment}" COST ${cost} TIMEOUT 1800)
      set(group "")
      set(size 0)
    endif()
  endforeach()
  # Whatever the patterns missed (a test defined through a macro of its own).
  add_test(NAME ${name}.rest COMMAND ${name} --gtest_filter=-${all} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}.rest PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 1800)
endfunction()
