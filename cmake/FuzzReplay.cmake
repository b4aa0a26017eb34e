# Test builds: each fuzz target's entry point, built without libFuzzer into
# <name>_replay, runs every input that the target once failed on
# (regressions/<name>/ beside its source) as the test <name>_regressions.
# An input past the time bound fails it, and so does a crash or, in the
# sanitizer build, any sanitizer report.
if(FEN_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(FEN_FUZZ_REPLAY_SECONDS 20)
else()
  set(FEN_FUZZ_REPLAY_SECONDS 5)
endif()

# fen_fuzz_target(<name> SOURCES ... [LIBS ...]): as in cmake/Fuzz.cmake.
function(fen_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/core/fuzz/fuzz_replay.cpp)
  target_link_libraries(${name}_replay PRIVATE fen_fuzz_common ${F_LIBS})
  # Built as the tests are (cmake/BuildSpeed.cmake); the core keeps its own level.
  if(FEN_TEST_OPTIMIZATION)
    target_compile_options(${name}_replay PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${FEN_TEST_OPTIMIZATION}>)
  endif()
  fen_fast_link(${name}_replay)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name})
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "fuzz target ${name} has no folder of found inputs: ${dir}")
  endif()
  add_test(NAME ${name}_regressions COMMAND ${name}_replay --seconds ${FEN_FUZZ_REPLAY_SECONDS} ${dir})
  set_tests_properties(${name}_regressions PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
