# The hooks are a library of their own: nothing calls most of them by name, so
# a program links them whole to keep their registry rows, while the runtime's
# own tests run without them in the registry.
get_target_property(_runtime_sources fen_runtime SOURCES)
fen_filter_paths(_runtime_sources ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE "^/hooks/")
set_property(TARGET fen_runtime PROPERTY SOURCES ${_runtime_sources})

# Patch images: ARM code assembled at the address it is written to.
set(_patch_dir ${CMAKE_CURRENT_BINARY_DIR}/patches)
file(MAKE_DIRECTORY ${_patch_dir})
set(_patch_sources)
foreach(_image keep_items_itcm:0x01FFD500 iq_per_level_itcm:0x01FFD540 any_starter_jumps:0x0238A6B4)
  string(REPLACE ":" ";" _parts ${_image})
  list(GET _parts 0 _name)
  list(GET _parts 1 _base)
  set(_src ${CMAKE_CURRENT_SOURCE_DIR}/hooks/patches/${_name}.s)
  add_custom_command(
    OUTPUT ${_patch_dir}/${_name}.bin
    COMMAND ${ARM_AS} -mcpu=arm946e-s -o ${_patch_dir}/${_name}.o ${_src}
    COMMAND ${ARM_LD} -Ttext=${_base} -o ${_patch_dir}/${_name}.elf ${_patch_dir}/${_name}.o
    COMMAND ${ARM_OBJCOPY} -O binary ${_patch_dir}/${_name}.elf ${_patch_dir}/${_name}.bin
    DEPENDS ${_src}
    VERBATIM)
  fen_embed_binary(_cpp kPatch_${_name} ${_patch_dir}/${_name}.bin)
  list(APPEND _patch_sources ${_cpp})
endforeach()

file(GLOB _hook_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/hooks/*.cpp)
add_library(fen_runtime_hooks STATIC ${_hook_sources} ${_patch_sources})
fen_lto_objects(fen_runtime_hooks)
target_link_libraries(fen_runtime_hooks PUBLIC fen_runtime)

if(TARGET fen_runtime_tests)
  get_target_property(_runtime_tests fen_runtime_tests SOURCES)
  set(_hook_tests ${_runtime_tests})
  fen_filter_paths(_runtime_tests ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE "/tests/hooks_[^/]*\\.cpp$")
  fen_filter_paths(_hook_tests ${CMAKE_CURRENT_SOURCE_DIR} INCLUDE "/tests/hooks_[^/]*\\.cpp$")
  set_property(TARGET fen_runtime_tests PROPERTY SOURCES ${_runtime_tests})
  if(_hook_tests)
    add_executable(fen_runtime_hooks_tests ${_hook_tests})
    fen_test_executable(fen_runtime_hooks_tests PRECOMPILE runtime/kit.h runtime/tests/test_console.h)
    target_link_libraries(fen_runtime_hooks_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,fen_runtime_hooks>"
                          GTest::gtest GTest::gmock GTest::gtest_main)
    fen_gtest_suites(fen_runtime_hooks_tests)
  endif()
endif()

# The assembled routines run under qemu-arm as an independent check of what
# they compute.
if(TARGET fen_runtime_hooks_tests AND QEMU_ARM)
  set(_harness ${_patch_dir}/qemu_harness.elf)
  add_custom_command(
    OUTPUT ${_harness}
    COMMAND ${ARM_AS} -mcpu=arm946e-s -I ${_patch_dir} -o ${_patch_dir}/qemu_harness.o
            ${CMAKE_CURRENT_SOURCE_DIR}/hooks/patches/qemu_harness.s
    COMMAND ${ARM_LD} -T ${CMAKE_CURRENT_SOURCE_DIR}/hooks/patches/qemu_harness.ld -o ${_harness}
            ${_patch_dir}/qemu_harness.o
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/hooks/patches/qemu_harness.s
            ${CMAKE_CURRENT_SOURCE_DIR}/hooks/patches/qemu_harness.ld
            ${_patch_dir}/keep_items_itcm.bin ${_patch_dir}/iq_per_level_itcm.bin
    VERBATIM)
  add_custom_target(fen_runtime_hooks_harness DEPENDS ${_harness})
  add_dependencies(fen_runtime_hooks_tests fen_runtime_hooks_harness)
  target_compile_definitions(fen_runtime_hooks_tests PRIVATE FEN_QEMU_ARM="${QEMU_ARM}")
  fen_test_paths(fen_runtime_hooks_tests FEN_PATCH_HARNESS ${_harness})
endif()
