# Shared build rules for the project's own targets.

# Warnings are errors on our code only; third-party headers come in as system includes.
function(wisps_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# wisps_library(NAME SOURCES... [DEPS targets...])
# One static library per folder; its headers are included as "folder/file.hpp" from the repo root.
function(wisps_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  wisps_warnings(${name})
endfunction()

# wisps_test(NAME SOURCES... [DEPS targets...] [LABELS labels...] [TIMEOUT seconds]) — a GoogleTest
# executable registered with CTest, each of its tests with the time-out when one is given.
function(wisps_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  set(timeout)
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    WISPS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" WISPS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  wisps_warnings(${name})
  # Parameterised cases carry their own names; CMake's "pretty values" would append the printed
  # parameter to a named case, so the CTest name is the GoogleTest name as it is.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "unit;${ARG_LABELS}" ${timeout})
endfunction()
