# Shared build settings and the helpers every folder uses.

set(QUORRIN_WARNINGS -Wall -Wextra)
# Checked builds fill uninitialised locals with a pattern, so reading one shows.
set(QUORRIN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
  -ftrivial-auto-var-init=pattern)
set(QUORRIN_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
# Fuzz builds: coverage for libFuzzer everywhere, with ASan and UBSan (the fuzz targets link libFuzzer; the
# tests of the same build link only the sanitizers).
set(QUORRIN_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer -ftrivial-auto-var-init=pattern)

# The standard headers most of our files include.
set(QUORRIN_STANDARD_HEADERS <algorithm> <array> <cmath> <cstdint> <cstdio> <cstring> <filesystem> <fstream>
  <memory> <optional> <sstream> <string> <string_view> <vector>)

function(quorrin_target_settings target)
  target_compile_options(${target} PRIVATE ${QUORRIN_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  get_target_property(type ${target} TYPE)
  if(QUORRIN_FUZZ AND type STREQUAL "STATIC_LIBRARY")
    # The checked build, which the test command makes, parses them once per library instead of once per file.
    # The optimised build does not, so that a file that misses one of its includes still fails there.
    target_precompile_headers(${target} PRIVATE ${QUORRIN_STANDARD_HEADERS})
  endif()
  if(QUORRIN_FUZZ)
    target_compile_options(${target} PRIVATE ${QUORRIN_FUZZ_FLAGS})
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  elseif(QUORRIN_SANITIZE)
    target_compile_options(${target} PRIVATE ${QUORRIN_SANITIZER_FLAGS})
    target_link_options(${target} PUBLIC ${QUORRIN_SANITIZER_FLAGS})
  elseif(QUORRIN_TSAN)
    target_compile_options(${target} PRIVATE ${QUORRIN_TSAN_FLAGS})
    target_link_options(${target} PUBLIC ${QUORRIN_TSAN_FLAGS})
  endif()
  if((QUORRIN_SANITIZE OR QUORRIN_FUZZ) AND type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/LeakSuppressions.cpp)
  endif()
endfunction()

# quorrin_library(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [EXCLUDE <subfolders...>])
# One static library of every .cpp under the calling folder, but for the subfolders excluded.
function(quorrin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  quorrin_target_settings(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# quorrin_test(<name> [EACH_CASE] LIBS <targets...>)
# One GoogleTest program of every .cpp in the calling folder; each suite is one CTest test (cmake/TestSuites.cmake),
# or with EACH_CASE each test case, for programs whose cases are long whole-program runs. A process costs more
# than most cases do in a checked build. Its main (tests/support) makes the run headless unless the environment
# says otherwise.
function(quorrin_test name)
  cmake_parse_arguments(ARG "EACH_CASE" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  quorrin_target_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorrin_test_support GTest::gtest GTest::gmock)
  # The test framework and the standard headers most tests use, compiled once per program.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${QUORRIN_STANDARD_HEADERS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Lets a compiler cache reuse the objects built with the header.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O2 takes the copy inside "text" + std::to_string(n) for one of a size beyond any object: a
    # false warning that the tests' string building sets off in the standard library's own code.
    target_compile_options(${name} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds
      -Wno-restrict)
  endif()
  if(ARG_EACH_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60)
  else()
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
      "set(QUORRIN_TEST_PROGRAM \"$<TARGET_FILE:${name}>\")
set(QUORRIN_TEST_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
endfunction()

# quorrin_benchmark(<name> LIBS <targets...>): one Google Benchmark program of the folder's .cpp files.
function(quorrin_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  quorrin_target_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY QUORRIN_BENCH_TARGETS ${name})
endfunction()
