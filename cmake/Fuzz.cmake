# The fuzz build: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# over the core and the front end's file readers only. Any undefined behaviour
# stops the run like a crash. Modest optimisation keeps the build cheap.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "FEN_FUZZ needs clang (use the fuzz preset)")
endif()
add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer
                    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz_ignore.txt)
add_link_options(-fsanitize=address,undefined)

set(FEN_FUZZ_OUT ${PROJECT_BINARY_DIR}/fuzz)
set(FEN_FUZZ_CORPUS ${FEN_FUZZ_OUT}/corpus)

# fen_fuzz_target(<name> SOURCES ... [LIBS ...]): a libFuzzer executable in
# build-fuzz/fuzz/; after each link it writes its own seed corpus to
# build-fuzz/fuzz/corpus/<name>/ (the target knows its input format).
function(fen_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE fen_fuzz_common ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FEN_FUZZ_OUT})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${FEN_FUZZ_CORPUS}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FEN_FUZZ_CORPUS}/${name}
    COMMAND ${CMAKE_COMMAND} -E env FEN_FUZZ_WRITE_SEEDS=${FEN_FUZZ_CORPUS}/${name} $<TARGET_FILE:${name}>
    VERBATIM)
endfunction()
