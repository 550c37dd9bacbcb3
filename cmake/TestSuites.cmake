# Read by CTest as it starts: one test for each GoogleTest suite of a test program, named
# "<program>/<suite>" and run as `<program> --gtest_filter=<suite>.*` in the program's folder. The program is
# asked for its suites once a build; the answer is kept beside it.
#   QUORRIN_TEST_PROGRAM: the program's path; QUORRIN_TEST_DIR: the folder it runs in.
get_filename_component(program_name "${QUORRIN_TEST_PROGRAM}" NAME)
set(suites_file "${QUORRIN_TEST_PROGRAM}.suites")

if(NOT EXISTS "${QUORRIN_TEST_PROGRAM}")
  # Fails, naming what is missing.
  add_test("${program_name}_NOT_BUILT" "${program_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${suites_file}" OR "${QUORRIN_TEST_PROGRAM}" IS_NEWER_THAN "${suites_file}")
  execute_process(COMMAND "${QUORRIN_TEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${QUORRIN_TEST_DIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listing_result
    TIMEOUT 60)
  if(NOT listing_result EQUAL 0)
    # Fails with the program's own output when CTest runs it.
    add_test("${program_name}_NOT_LISTED" "${QUORRIN_TEST_PROGRAM}" --gtest_list_tests)
    set_tests_properties("${program_name}_NOT_LISTED" PROPERTIES WORKING_DIRECTORY "${QUORRIN_TEST_DIR}")
    return()
  endif()
  # A suite's line starts at the line's start and ends its name with a dot; its cases are indented.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." found "${listing}")
  set(suites "")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^\n?(.*)\\.$" "\\1" suite "${line}")
    list(APPEND suites "${suite}")
  endforeach()
  file(WRITE "${suites_file}" "${suites}")
endif()

file(READ "${suites_file}" suites)
foreach(suite IN LISTS suites)
  add_test("${program_name}/${suite}" "${QUORRIN_TEST_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${program_name}/${suite}" PROPERTIES WORKING_DIRECTORY "${QUORRIN_TEST_DIR}")
endforeach()
