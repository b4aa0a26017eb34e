# ccache with paths made relative to the source tree, so a clean clone in another
# folder hits the same cache entries. pch_defines and time_macros let it cache
# compiles that use a precompiled header. Depend mode keys every result on the
# exact bytes of the headers the compiler read: in preprocessor mode a header
# changed only in comments or macro layout would hit an older precompiled
# header, whose recorded checksums of those headers then no longer match and
# break every #pragma once behind it. include_file_mtime and include_file_ctime
# let it cache compiles that read the precompiled header built moments before;
# the price is ccache's own race check: a file edited while a compile reads it
# is cached under its new bytes with the object of its old ones, for every tree
# that shares the cache. Do not edit sources while a build of them runs (and
# clear the cache with `ccache -C` if one did).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
