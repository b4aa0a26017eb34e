# Build time. Most of a cold build is the test executables: every test file
# parses GoogleTest and the console's headers and instantiates the same
# templates again. They get precompiled headers, unity builds and a lighter
# optimisation level (the code they test is built optimised in its library);
# the large binaries link with a fast linker (fen_fast_link).
include(CheckLinkerFlag)

set(FEN_TEST_OPTIMIZATION "-Og" CACHE STRING
    "Optimisation flag of the test sources in optimised builds (the code under test keeps its own)")
# Translated game code is thousands of small routines whose loads, stores and
# register copies the kit inlines. -O1: the game library compiles in about
# half the time of -O2 (the register copies around every call make -O2's
# redundancy passes expensive), and the loops and real routines of the native
# benchmarks run as fast; -O3 costs more than -O2 and buys nothing measurable.
set(FEN_GAME_OPTIMIZATION "-O1" CACHE STRING
    "Optimisation flag of translated game code in optimised builds (empty: the build type's own)")
# 16 rather than 8: each unit compiles the fixtures' inline code and the
# templates its tests use once, and a game test unit of 16 files costs about
# 30% less than two of 8.
set(FEN_UNITY_BATCH 16 CACHE STRING "Most test sources of one library per unity-build unit; 0 or 1 builds each on its own")

# mold when the compiler can use it, else the default linker. Not lld: it
# cannot link GCC's link-time-optimised objects.
set(FEN_FAST_LINKER_FLAG "")
check_linker_flag(CXX -fuse-ld=mold FEN_HAVE_MOLD)
if(FEN_HAVE_MOLD)
  set(FEN_FAST_LINKER_FLAG -fuse-ld=mold)
endif()

function(fen_fast_link target)
  if(FEN_FAST_LINKER_FLAG)
    target_link_options(${target} PRIVATE ${FEN_FAST_LINKER_FLAG})
  endif()
endfunction()

# Link-time optimisation of the program and the benchmarks. The libraries of
# the core, the runtime and the front end carry both machine code and the
# compiler's intermediate form, so that the program and the benchmarks are
# optimised across files (the console's frames about 6% faster, overlay
# lookups 10.5 instead of 12.7 ns). Translated game code does not: thousands
# of small routines whose hot paths the kit already inlines in each file, which
# would make the program's link grow with every routine.
#
# Every other executable (tests, host tools) links without it: GCC's linker
# plugin would otherwise run the whole-program optimiser over the libraries'
# intermediate form at every test link, even without -flto on the link line.
option(FEN_LTO "Link the program and the benchmarks with link-time optimisation (optimised builds)" ON)
set(FEN_LTO_JOBS 2 CACHE STRING "Parallel jobs of one link-time-optimised link")
set(FEN_LTO_ON "$<AND:$<BOOL:${FEN_LTO}>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>")
# One link-time-optimised link at a time, so that a build's links stay within
# its job count plus FEN_LTO_JOBS.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS fen_lto_link=1)
function(fen_lto_objects target)
  target_compile_options(${target} PRIVATE "$<${FEN_LTO_ON}:-flto=auto;-ffat-lto-objects>")
endfunction()
function(fen_lto_link target)
  target_link_options(${target} PRIVATE "$<${FEN_LTO_ON}:-flto=${FEN_LTO_JOBS}>")
  set_target_properties(${target} PROPERTIES FEN_LTO_LINK ON JOB_POOL_LINK fen_lto_link)
  set_property(GLOBAL APPEND PROPERTY FEN_LTO_LINK_TARGETS ${target})
endfunction()

# Called once the whole tree is read: every executable that fen_lto_link did
# not name links with -fno-lto.
function(fen_no_lto_links dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(lto ${t} FEN_LTO_LINK)
    if(type STREQUAL "EXECUTABLE" AND NOT lto)
      target_link_options(${t} PRIVATE -fno-lto)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    fen_no_lto_links(${sub})
  endforeach()
endfunction()
# The executables fen_lto_link named, for the check that no other link runs
# link-time optimisation (cmake/CheckLtoLinks.cmake, a test of its own).
function(fen_lto_link_check)
  fen_no_lto_links(${PROJECT_SOURCE_DIR})
  if(NOT FEN_BUILD_TESTS OR NOT CMAKE_GENERATOR MATCHES "Ninja")
    return()
  endif()
  get_property(lto_targets GLOBAL PROPERTY FEN_LTO_LINK_TARGETS)
  add_test(NAME no_lto_in_test_links
           COMMAND ${CMAKE_COMMAND} -DNINJA_FILE=${PROJECT_BINARY_DIR}/build.ninja "-DLTO_TARGETS=${lto_targets}"
                   -DLTO_ON=${FEN_LTO_ON} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLtoLinks.cmake)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL fen_lto_link_check)

# fen_translated_code(<target>): the build settings of translated code.
function(fen_translated_code target)
  if(FEN_GAME_OPTIMIZATION)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${FEN_GAME_OPTIMIZATION}>)
  endif()
endfunction()

# fen_precompile(<target> <header>...): precompiles the C++ headers, named as
# they are included (<gtest/gtest.h>, "core/nds.h"), so that the generated
# header holds no absolute path and the compiler cache hits across clones.
function(fen_precompile target)
  set(headers)
  foreach(h IN LISTS ARGN)
    if(h MATCHES "^<")
      string(REPLACE ">" "$<ANGLE-R>" h "${h}")
    else()
      set(h "\"${h}\"")
    endif()
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
  # The compiler cache hashes the precompiled header named in the
  # preprocessed output rather than the headers behind it.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
endfunction()

# fen_unity_by_library(<target>): a unity build whose units are runs of
# FEN_UNITY_BATCH sources of one library (the first three levels of the path:
# game/main/<library>, game/overlays/<overlay>), in path order. Most of a test
# unit's cost is loading the precompiled header and parsing the library's own
# fixtures, which a larger unit pays once; a new test file reshuffles only the
# units of its own library. Each test file therefore keeps everything it
# defines in a namespace named after the file, with fixture classes named
# uniquely in the library. The units include their sources by paths relative
# to the source tree, which CMake's own unity files (absolute paths before
# CMake 3.32) do not, so that the compiler cache hits across clones.
function(fen_unity_by_library target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(bindir ${target} BINARY_DIR)
  list(SORT sources)
  set(units)
  set(grouped)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$" OR NOT IS_ABSOLUTE "${src}")
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    # Generated sources are grouped by their path in the build folder, so that
    # a unit's name does not depend on where that folder sits.
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${src}" NORMALIZE generated)
    if(generated AND NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
      file(RELATIVE_PATH lib_path ${PROJECT_BINARY_DIR} ${src})
      set(lib_path "generated/${lib_path}")
    else()
      set(lib_path "${rel}")
    endif()
    get_filename_component(dir "${lib_path}" DIRECTORY)
    string(REGEX MATCH "^[^/]+/[^/]+/[^/]+" lib "${dir}")
    if(NOT lib)
      set(lib "${dir}")
    endif()
    string(MAKE_C_IDENTIFIER "${lib}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR n "${count_${key}} / ${FEN_UNITY_BATCH}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set(unit ${key}_${n})
    if(NOT unit IN_LIST units)
      list(APPEND units ${unit})
      set(text_${unit} "// Generated: one unity-build unit of ${target}.\n")
    endif()
    string(APPEND text_${unit} "#include \"${rel}\"\n")
    list(APPEND grouped ${src})
  endforeach()
  set_source_files_properties(${grouped} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  foreach(unit IN LISTS units)
    set(file ${bindir}/${target}_unity/${unit}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text_${unit}}" @ONLY)
    target_sources(${target} PRIVATE ${file})
  endforeach()
endfunction()

# fen_test_paths(<target> <NAME> <path> [<NAME> <path>]...): paths of this
# checkout that a test or benchmark reads at run time, as string macros in a
# generated "test_paths.h" that the files using them include. On the command
# line they would differ between clones and make every file of the target miss
# the compiler cache.
function(fen_test_paths target)
  get_target_property(bindir ${target} BINARY_DIR)
  get_target_property(done ${target} FEN_TEST_PATHS_HEADER)
  if(NOT done)
    set(dir ${bindir}/${target}_paths)
    file(GENERATE OUTPUT ${dir}/test_paths.h CONTENT
         "// Generated: paths of this checkout that the tests read.\n#pragma once\n\n$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},FEN_TEST_PATHS>>,\n>\n")
    target_include_directories(${target} PRIVATE ${dir})
    set_target_properties(${target} PROPERTIES FEN_TEST_PATHS_HEADER ON)
  endif()
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name path)
    set_property(TARGET ${target} APPEND PROPERTY FEN_TEST_PATHS "#define ${name} \"${path}\"")
  endwhile()
endfunction()

# fen_test_executable(<target> [UNITY] [PRECOMPILE <header>...]): the build
# settings of a GoogleTest executable; UNITY builds it by units of
# fen_unity_by_library.
function(fen_test_executable target)
  cmake_parse_arguments(T "UNITY" "" "PRECOMPILE" ${ARGN})
  fen_precompile(${target} <gtest/gtest.h> ${T_PRECOMPILE})
  fen_test_paths(${target})
  if(T_UNITY AND FEN_UNITY_BATCH GREATER 1)
    # Grouped once the whole tree is read: some directories move test
    # sources between executables after creating them.
    # (A deferred call reads its variables when it runs: the name goes in as text.)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL fen_unity_by_library [[${target}]])")
  endif()
  if(FEN_TEST_OPTIMIZATION)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${FEN_TEST_OPTIMIZATION}>)
  endif()
  fen_fast_link(${target})
endfunction()
