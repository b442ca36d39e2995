# Shared build rules: warnings as errors, sanitizers, and the helpers each folder uses to declare
# its library, its tests and its benchmarks.

set(QUARVEL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
set(QUARVEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# The fuzz build instruments every library for libFuzzer's coverage and runs it under the sanitizers.
if(QUARVEL_FUZZ)
  set(QUARVEL_SANITIZE ON)
  list(APPEND QUARVEL_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
  # clang also applies [[nodiscard]] to the value of a bare `co_await task;`, which gcc (the
  # compiler of every other build) does not; those awaits only wait.
  list(APPEND QUARVEL_WARNINGS -Wno-unused-result)
endif()

function(quarvel_target_options target)
  target_compile_options(${target} PRIVATE ${QUARVEL_WARNINGS})
  if(QUARVEL_SANITIZE)
    target_compile_options(${target} PRIVATE ${QUARVEL_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${QUARVEL_SANITIZER_FLAGS})
  endif()
  if(QUARVEL_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# quarvel_library(NAME [SOURCES_DIR dir] [RECURSE] DEPS ... [PRIVATE_DEPS ...])
# Globs the .cpp files of the folder that calls it (or SOURCES_DIR) into a static library whose
# include root is src/, so headers are included as "platform/core/Task.h".
function(quarvel_library name)
  cmake_parse_arguments(ARG "RECURSE" "SOURCES_DIR" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp)
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  # The web build swaps a few desktop sources for the browser shell's (cmake/Web.cmake).
  if(EMSCRIPTEN)
    foreach(ex IN LISTS QUARVEL_WEB_EXCLUDE_${name})
      list(FILTER sources EXCLUDE REGEX "${ex}")
    endforeach()
    list(APPEND sources ${QUARVEL_WEB_SOURCES_${name}})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${QUARVEL_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  quarvel_target_options(${name})
endfunction()

# quarvel_link_whole(TARGET LIB...): links the component libraries with every object in them, so
# the component types and systems that register themselves from static initialisers survive the
# link. Libraries reach the link line again through each other's dependencies, which CMake's
# WHOLE_ARCHIVE link feature refuses; so each archive is named whole in the link options (ahead
# of the libraries, once each: CMake folds repeated options) and linked plainly for its own
# dependencies.
function(quarvel_link_whole target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${lib})
    target_link_options(${target} PRIVATE "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
  endforeach()
endfunction()

# quarvel_test(NAME SOURCES... DEPS ...): one GoogleTest executable, registered with CTest.
function(quarvel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${QUARVEL_SOURCE_DIR}/src ${QUARVEL_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE QUARVEL_SOURCE_DIR="${QUARVEL_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  quarvel_target_options(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${QUARVEL_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QUARVEL_SOURCE_DIR=${QUARVEL_SOURCE_DIR}")
endfunction()

# quarvel_tests_in_folder(NAME DEPS ...): every .cpp of the calling folder is one test program.
function(quarvel_tests_in_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    quarvel_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  endif()
endfunction()

# quarvel_bench(NAME SOURCES... DEPS ...): a Google Benchmark program (built, not run by the tests).
function(quarvel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${QUARVEL_SOURCE_DIR}/src ${QUARVEL_SOURCE_DIR}/tests ${QUARVEL_SOURCE_DIR}/bench)
  target_compile_definitions(${name} PRIVATE QUARVEL_SOURCE_DIR="${QUARVEL_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  quarvel_target_options(${name})
endfunction()
