# fen_filter_paths(<list> <base> INCLUDE|EXCLUDE <regex>): list(FILTER) on the
# paths below <base>, each matched as "/<path relative to base>". The folders
# the checkout itself sits in never count: a user named guest, a clone kept
# under fuzz/ or tests/.
function(fen_filter_paths var base mode regex)
  if(NOT mode MATCHES "^(INCLUDE|EXCLUDE)$")
    message(FATAL_ERROR "fen_filter_paths: INCLUDE or EXCLUDE, not '${mode}'")
  endif()
  set(kept)
  foreach(path IN LISTS ${var})
    set(rel "${path}")
    if(IS_ABSOLUTE "${path}")
      file(RELATIVE_PATH rel "${base}" "${path}")
    endif()
    if("/${rel}" MATCHES "${regex}")
      set(hit INCLUDE)
    else()
      set(hit EXCLUDE)
    endif()
    if(hit STREQUAL mode)
      list(APPEND kept "${path}")
    endif()
  endforeach()
  set(${var} "${kept}" PARENT_SCOPE)
endfunction()

# fen_layer(<name> [DEPS ...] [WHOLE_ARCHIVE_IN_TESTS] [TEST_UNITY] [NO_LTO]
# [TEST_PRECOMPILE <header>...]): one static library
# from every .cpp under the current directory except tests/ and bench/, a
# GoogleTest executable from the .cpp files under any tests/ directory and a
# Google Benchmark executable from bench/*.cpp. WHOLE_ARCHIVE_IN_TESTS links the library whole into the tests,
# for layers whose object files register themselves and are named by nothing.
# NO_LTO leaves the library out of the program's link-time optimisation.
# TEST_PRECOMPILE names the headers most tests include and TEST_UNITY builds the
# tests as a unity build (see fen_test_executable).
function(fen_layer name)
  cmake_parse_arguments(L "WHOLE_ARCHIVE_IN_TESTS;TEST_UNITY;NO_LTO" "" "DEPS;TEST_DEPS;EXTRA_SOURCES;TEST_PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  fen_filter_paths(srcs ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE "/(tests|bench|guest|fuzz)/|/main\\.cpp$")
  add_library(${name} STATIC ${srcs} ${L_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  if(NOT L_NO_LTO)
    fen_lto_objects(${name})
  endif()

  # Tests live beside the code at any depth (core/tests/, game/main/clib/strings/tests/ ...).
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  fen_filter_paths(tests ${CMAKE_CURRENT_SOURCE_DIR} INCLUDE "/tests/")
  # guest/ holds ARM programs, tools/ host tools the tests build and run.
  fen_filter_paths(tests ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE "/(guest|tools)/")
  if(FEN_BUILD_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    set(unity)
    if(L_TEST_UNITY)
      set(unity UNITY)
    endif()
    fen_test_executable(${name}_tests ${unity} PRECOMPILE ${L_TEST_PRECOMPILE})
    if(L_WHOLE_ARCHIVE_IN_TESTS)
      target_link_libraries(${name}_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
    else()
      target_link_libraries(${name}_tests PRIVATE ${name})
    endif()
    target_link_libraries(${name}_tests PRIVATE ${L_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    fen_test_paths(${name}_tests FEN_TEST_DATA_DIR ${CMAKE_CURRENT_BINARY_DIR})
    fen_gtest_suites(${name}_tests)
  endif()

  file(GLOB_RECURSE benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(FEN_BUILD_BENCHMARKS AND benches)
    add_executable(${name}_bench ${benches})
    target_link_libraries(${name}_bench PRIVATE ${name} ${L_TEST_DEPS} benchmark::benchmark benchmark::benchmark_main)
    fen_fast_link(${name}_bench)
    fen_lto_link(${name}_bench)
  endif()
endfunction()
