# pellux_module(<name> SOURCES ... [DEPS ...])
# One static library per area of src/, named pellux_<name>; include paths are rooted at src/,
# so code includes "records/codec.hpp", "storage/settings.hpp", ...
function(pellux_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(pellux_${name} STATIC ${M_SOURCES})
  target_include_directories(pellux_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(pellux_${name} PUBLIC ${M_DEPS} Threads::Threads)
  target_compile_options(pellux_${name} PRIVATE -Wall -Wextra)
endfunction()

# pellux_test_suite(<module> SOURCES ... [DEPS ...] [LABELS ...] [PROPERTIES ...])
# One GoogleTest executable per suite, each test case registered with CTest and labelled by module.
function(pellux_test_suite name)
  cmake_parse_arguments(T "" "MODULE" "SOURCES;DEPS;LABELS;PROPERTIES" ${ARGN})
  if(NOT T_MODULE)
    set(T_MODULE ${name})
  endif()
  add_executable(${name}_tests ${T_SOURCES})
  target_include_directories(${name}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${HTTPLIB_INCLUDE_DIR}")
  target_link_libraries(${name}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    PELLUX_REAL_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures/real"
    PELLUX_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_MODULE};${T_LABELS}" TIMEOUT 120 ${T_PROPERTIES})
endfunction()
