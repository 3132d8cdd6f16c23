# Warnings on every C and C++ target of the tree (modules, the program, tests and tools alike);
# the test command turns them into errors with -DPELLUX_WERROR=ON.
option(PELLUX_WERROR "Treat compiler warnings as errors" OFF)
# Aggregates with default member values are meant to be filled in part.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wno-missing-field-initializers>")
if(PELLUX_WERROR)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Werror>")
endif()

# Sanitized builds, with clang in their own build folder: PELLUX_SANITIZE instruments everything
# with ASan and UBSan (scripts/sanitize); PELLUX_FUZZ adds libFuzzer's coverage and builds the
# fuzz targets of tests/fuzz (tests/fuzz/smoke, scripts/fuzz).
option(PELLUX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(PELLUX_FUZZ "Build the libFuzzer targets, everything instrumented (clang)" OFF)
if(PELLUX_FUZZ OR PELLUX_SANITIZE)
  set(pellux_sanitizers "address,undefined")
  if(PELLUX_FUZZ)
    set(pellux_sanitizers "fuzzer-no-link,${pellux_sanitizers}")
  endif()
  # Light optimisation and line tables only: these builds are compiled often and read in stack traces.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=${pellux_sanitizers};-fno-sanitize-recover=undefined;-fno-omit-frame-pointer;-O1;-gline-tables-only>")
  add_link_options(-fsanitize=address,undefined)
endif()

# pellux_module(<name> [DEPS ...])
# One static library per area of src/, named pellux_<name>, made of every .cpp in the area's folder
# (sub-folders included). Include paths are rooted at src/, so code includes "records/codec.hpp".
function(pellux_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    message(FATAL_ERROR "pellux_module(${name}): no .cpp file in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(pellux_${name} STATIC ${sources})
  target_include_directories(pellux_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(pellux_${name} PUBLIC ${M_DEPS} Threads::Threads)
endfunction()

# pellux_test_suite(<name> [MODULE <label>] [SOURCES ...] [DEPS ...] [LABELS ...] [TIMEOUT <s>] [NO_DISPLAY]
#                   [RESOURCE_LOCK <name>])
# One GoogleTest executable (every .cpp in the calling folder unless SOURCES are given); each test
# case is registered with CTest, labelled by its module plus LABELS, with a time limit. NO_DISPLAY
# runs the cases without DISPLAY and WAYLAND_DISPLAY, for suites that must not need a GUI;
# RESOURCE_LOCK runs its cases one at a time.
function(pellux_test_suite name)
  cmake_parse_arguments(T "NO_DISPLAY" "MODULE;TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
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
    message(FATAL_ERROR "pellux_test_suite(${name}): no .cpp file in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_executable(${name}_tests ${T_SOURCES})
  target_include_directories(${name}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${HTTPLIB_INCLUDE_DIR}")
  target_link_libraries(${name}_tests PRIVATE ${T_DEPS} pellux_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
    PELLUX_REAL_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/real"
    PELLUX_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    PELLUX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  # Listing a suite's cases can take long on a small, loaded machine; a missed limit would make
  # ctest stop before running anything.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 TEST_LIST ${name}_tests_TESTS)
  # Discovery's own property list splits a list of labels, so labels and the time limit are set
  # by a file that CTest reads once discovery has listed the tests.
  set(labels ${T_MODULE} ${T_LABELS})
  set(environment "")
  if(T_NO_DISPLAY)
    set(environment " ENVIRONMENT_MODIFICATION \"DISPLAY=unset:;WAYLAND_DISPLAY=unset:\"")
  endif()
  if(T_RESOURCE_LOCK)
    string(APPEND environment " RESOURCE_LOCK ${T_RESOURCE_LOCK}")
  endif()
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_properties.cmake")
  file(WRITE "${props}"
       "if(${name}_tests_TESTS)\n"
       "  set_tests_properties(\${${name}_tests_TESTS} PROPERTIES LABELS \"${labels}\" TIMEOUT ${T_TIMEOUT}${environment})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# pellux_test_subfolders()
# Adds every sub-folder of the calling test folder; one without a CMakeLists.txt stops the configure,
# so a suite put in a new sub-folder can never silently build nothing.
function(pellux_test_subfolders)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(dir IN LISTS entries)
    if(NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
      continue()
    endif()
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      file(RELATIVE_PATH here "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
      message(FATAL_ERROR "${here} has no CMakeLists.txt: declare its suite with pellux_test_suite")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
