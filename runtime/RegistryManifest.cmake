# fen_registry_manifest(<target> <dir> <header>): before <target> builds, counts
# the registry rows written in the .cpp files under <dir> (a file under a
# directory named ovNN belongs to overlay NN, any other to the main program)
# into <header> as `kRegistryManifest`. A test compares it with the rows the
# linker collected, so an object file that was silently left out shows up.
# An optional fourth argument is a regular expression of files to leave out
# (sources that are linked into other programs), matched against
# "/<path below dir>".
function(fen_registry_manifest target dir header)
  set(FEN_REGISTRY_MANIFEST_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RegistryManifestScript.cmake)
  set(exclude "${ARGV3}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(exclude)
    fen_filter_paths(srcs ${dir} EXCLUDE "${exclude}")
  endif()
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DOUT=${header} "-DEXCLUDE=${exclude}" -P ${FEN_REGISTRY_MANIFEST_SCRIPT}
    DEPENDS ${srcs} ${FEN_REGISTRY_MANIFEST_SCRIPT} VERBATIM)
  target_sources(${target} PRIVATE ${header})
endfunction()
