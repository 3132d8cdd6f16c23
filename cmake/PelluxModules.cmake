# pellux_module(<name> [DEPS ...])
# One static library per area of src/, named pellux_<name>, made of every .cpp in the area's folder
# (sub-folders included). Include paths are rooted at src/, so code includes "records/codec.hpp".
function(pellux_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_library(pellux_${name} STATIC ${sources})
  target_include_directories(pellux_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(pellux_${name} PUBLIC ${M_DEPS} Threads::Threads)
  target_compile_options(pellux_${name} PRIVATE -Wall -Wextra)
endfunction()

# pellux_test_suite(<name> [MODULE <label>] [SOURCES ...] [DEPS ...] [LABELS ...] [TIMEOUT <s>])
# One GoogleTest executable (every .cpp in the calling folder unless SOURCES are given); each test
# case is registered with CTest, labelled by its module plus LABELS, with a time limit.
function(pellux_test_suite name)
  cmake_parse_arguments(T "" "MODULE;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT T_MODULE)
    set(T_MODULE ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name}_tests ${T_SOURCES})
  target_include_directories(${name}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${HTTPLIB_INCLUDE_DIR}")
  target_link_libraries(${name}_tests PRIVATE ${T_DEPS} pellux_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
    PELLUX_REAL_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures/real"
    PELLUX_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    PELLUX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_tests_TESTS)
  # Discovery's own property list splits a list of labels, so labels and the time limit are set
  # by a file that CTest reads once discovery has listed the tests.
  set(labels ${T_MODULE} ${T_LABELS})
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_properties.cmake")
  file(WRITE "${props}"
       "if(${name}_tests_TESTS)\n"
       "  set_tests_properties(\${${name}_tests_TESTS} PROPERTIES LABELS \"${labels}\" TIMEOUT ${T_TIMEOUT})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()
