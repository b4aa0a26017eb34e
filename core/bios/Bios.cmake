# The built-in BIOS images are assembled from the sources here and embedded.
# Their computed tables come from bios_tablegen, run at build time.
set(_bios_src ${CMAKE_CURRENT_LIST_DIR})
set(_bios_dir ${CMAKE_CURRENT_BINARY_DIR}/bios)
file(MAKE_DIRECTORY ${_bios_dir})

add_executable(bios_tablegen ${_bios_src}/tablegen/main.cpp)
set(_bios_tables ${_bios_dir}/bios_tables.inc)
add_custom_command(
  OUTPUT ${_bios_tables}
  COMMAND bios_tablegen ${_bios_tables}
  DEPENDS bios_tablegen
  VERBATIM)

file(GLOB _bios_includes CONFIGURE_DEPENDS ${_bios_src}/*.inc)
set(_bios_cpu_arm9 arm946e-s)
set(_bios_cpu_arm7 arm7tdmi)
set(_sources)
foreach(img arm9 arm7)
  set(src ${_bios_src}/${img}_bios.s)
  set(obj ${_bios_dir}/${img}_bios.o)
  set(elf ${_bios_dir}/${img}_bios.elf)
  set(bin ${_bios_dir}/${img}_bios.bin)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${ARM_AS} -mcpu=${_bios_cpu_${img}} --fatal-warnings -I ${_bios_src} -I ${_bios_dir} -o ${obj} ${src}
    COMMAND ${ARM_LD} -T ${_bios_src}/${img}_bios.ld -o ${elf} ${obj}
    COMMAND ${ARM_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${src} ${_bios_src}/${img}_bios.ld ${_bios_includes} ${_bios_tables}
    VERBATIM)
  fen_embed_binary(cpp kBuiltin_${img}_bios ${bin})
  list(APPEND _sources ${cpp})
endforeach()
set(FEN_BIOS_SOURCES ${_sources})

# A user-mode ARM program that runs the pure SWI routines for the tests
# under qemu-arm; assembled for the ARM7's instruction set, which both images
# share for these routines.
if(FEN_BUILD_TESTS)
  set(_harness_dir ${PROJECT_SOURCE_DIR}/core/tests/guest/bios)
  set(_harness ${_bios_dir}/bios_harness.elf)
  add_custom_command(
    OUTPUT ${_harness}
    COMMAND ${ARM_GCC} -mcpu=arm7tdmi -marm -O2 -ffreestanding -nostdlib -nostartfiles -static
            -fno-builtin -fno-tree-loop-distribute-patterns
            -I ${_bios_src} -I ${_bios_dir} -Wl,-Ttext=0x10000 -Wl,--fatal-warnings
            -o ${_harness} ${_harness_dir}/harness.c ${_harness_dir}/routines.s
    DEPENDS ${_harness_dir}/harness.c ${_harness_dir}/routines.s ${_bios_includes} ${_bios_tables}
    VERBATIM)

  # A bare-board program that runs the ARM7 image's dispatcher, common exit,
  # IRQ handler, interrupt wait and reset routine under qemu-system-arm.
  set(_system ${_bios_dir}/bios_system.elf)
  add_custom_command(
    OUTPUT ${_system}
    COMMAND ${ARM_GCC} -mcpu=arm7tdmi -marm -O2 -ffreestanding -nostdlib -nostartfiles -static
            -fno-builtin -fno-tree-loop-distribute-patterns -Wl,-Ttext=0x100000 -Wl,--fatal-warnings
            -o ${_system} ${_harness_dir}/system_main.c ${_harness_dir}/system_start.s
    DEPENDS ${_harness_dir}/system_main.c ${_harness_dir}/system_start.s
    VERBATIM)
  add_custom_target(bios_harness ALL DEPENDS ${_harness} ${_system})
endif()
