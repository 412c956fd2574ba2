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

# ek_test_suite(<name> DEPS ...): one GoogleTest executable from every .cpp of the
# calling folder, each test registered with CTest.
function(ek_test_suite name)
  cmake_parse_arguments(EK "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${EK_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE EK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" EK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Test code needs little optimisation, and compiling it is most of a test run.
  target_compile_options(${name} PRIVATE -O1)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "EK_SOURCE_DIR=${PROJECT_SOURCE_DIR};EK_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
