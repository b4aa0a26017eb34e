# fen_registry_manifest(<target> <dir> <header>): before <target> builds, counts
# the registry rows written in the .cpp files under <dir> (a file under a
# directory named ovNN belongs to overlay NN, any other to the main program)
# into <header> as `kRegistryManifest`. A test compares it with the rows the
# linker collected, so an object file that was silently left out shows up.
set(FEN_REGISTRY_MANIFEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/RegistryManifestScript.cmake)
function(fen_registry_manifest target dir header)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DOUT=${header} -P ${FEN_REGISTRY_MANIFEST_SCRIPT}
    DEPENDS ${srcs} ${FEN_REGISTRY_MANIFEST_SCRIPT} VERBATIM)
  target_sources(${target} PRIVATE ${header})
endfunction()
