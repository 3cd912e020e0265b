# Shared helpers for the component CMakeLists files.

# Reference data the tests and benchmarks read: tests/data inside the repository,
# or another folder of the same layout given at configure time.
set(MOTEFALL_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data" CACHE PATH "Reference data for the tests")
if((MOTEFALL_BUILD_TESTS OR MOTEFALL_BUILD_BENCHMARKS OR MOTEFALL_FUZZ)
   AND NOT EXISTS "${MOTEFALL_TEST_DATA_DIR}/partio/README.md")
  message(FATAL_ERROR "motefall: no reference data in ${MOTEFALL_TEST_DATA_DIR} (expected partio/README.md there)")
endif()

# motefall_add_gtest(NAME <name> SOURCES <files...> [LIBS <targets...>] [ENVIRONMENT <VAR=value...>])
# One GoogleTest binary; its cases are discovered when ctest runs.
function(motefall_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    MOTEFALL_TEST_DATA_DIR="${MOTEFALL_TEST_DATA_DIR}"
    MOTEFALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MOTEFALL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator each start is costly: the binary runs once, all its cases.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  else()
    gtest_discover_tests(${T_NAME}
      TEST_PREFIX "${T_NAME}."
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()

# motefall_add_benchmark(NAME <name> SOURCES <files...> [LIBS <targets...>])
function(motefall_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${B_NAME} PRIVATE
    MOTEFALL_TEST_DATA_DIR="${MOTEFALL_TEST_DATA_DIR}"
    MOTEFALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MOTEFALL_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()
