# Guest programs of the differential CPU tests: assembled and linked here, run
# by the tests both on qemu-arm (the ELF) and on the interpreter (the flat
# image). Programs in the ARMv4T subset serve both CPUs; armv5 is ARM9 only.
set(_guest_src ${CMAKE_CURRENT_LIST_DIR})
set(_guest_out ${CMAKE_CURRENT_BINARY_DIR}/guest/arm)
file(MAKE_DIRECTORY ${_guest_out})
set(_guest_v4 data_processing multiply transfer block branch psr thumb random random_thumb)
set(_guest_v5 armv5)
set(_guest_outputs)
foreach(name IN LISTS _guest_v4 _guest_v5)
  if(name IN_LIST _guest_v5)
    set(arch armv5te)
  else()
    set(arch armv4t)
  endif()
  set(base ${_guest_out}/${name})
  add_custom_command(
    OUTPUT ${base}.elf ${base}.bin
    COMMAND ${ARM_GCC} -march=${arch} -marm -x assembler-with-cpp -I ${_guest_src} -c -o ${base}.o ${_guest_src}/${name}.S
    COMMAND ${ARM_LD} --no-warn-rwx-segments -T ${_guest_src}/guest.ld -o ${base}.elf ${base}.o
    COMMAND ${ARM_OBJCOPY} -O binary ${base}.elf ${base}.bin
    DEPENDS ${_guest_src}/${name}.S ${_guest_src}/harness.inc ${_guest_src}/guest.ld
    VERBATIM)
  list(APPEND _guest_outputs ${base}.elf ${base}.bin)
endforeach()
add_custom_target(arm_guest_programs ALL DEPENDS ${_guest_outputs})
if(TARGET tessarin_core_tests)
  add_dependencies(tessarin_core_tests arm_guest_programs)
  if(NOT QEMU_ARM)
    set(QEMU_ARM "")
  endif()
  target_compile_definitions(tessarin_core_tests PRIVATE FEN_QEMU_ARM="${QEMU_ARM}")
  fen_test_paths(tessarin_core_tests FEN_ARM_GUEST_DIR ${_guest_out})
endif()
