# Whole-console test ROMs: each ROM's ARM9 and ARM7 programs are built with the
# arm-none-eabi toolchain and packed by rom_builder into an image the cartridge
# parser accepts. The tests and the benchmark load them from FEN_CONSOLE_ROM_DIR.
# A ROM is a directory under roms/ with arm9.c, arm7.c or both (a missing side
# runs the idle program of roms/common) and its name in _roms. A DSi-mode ROM
# is also named in _roms_dsi with its NWRAM setting words; its programs build
# with DSI defined.
if(NOT FEN_BUILD_TESTS AND NOT FEN_BUILD_BENCHMARKS)
  return()
endif()
set(_rom_src ${CMAKE_CURRENT_LIST_DIR}/roms)
set(_rom_out ${CMAKE_CURRENT_BINARY_DIR}/console_roms)
file(MAKE_DIRECTORY ${_rom_out})

add_executable(console_rom_builder ${CMAKE_CURRENT_LIST_DIR}/tools/rom_builder.cpp)

set(_rom_flags_arm9 -march=armv5te -mtune=arm946e-s -DARM9)
set(_rom_flags_arm7 -mcpu=arm7tdmi -DARM7)
set(_rom_load_arm9 0x02000000)
set(_rom_load_arm7 0x03800000)
file(GLOB _rom_common CONFIGURE_DEPENDS ${_rom_src}/common/*)

set(_roms system sound spi scene2d scene3d cart dsi)
# NWRAM-A banks 0 (ARM9) and 1 (ARM7) in slot 0; NWRAM-B banks 0 and 1 both
# the ARM9's slot 0, bank 2 the ARM7's slot 1; NWRAM-C bank 0 the DSP's, bank
# 1 the ARM9's slot 1 and write-protected. Windows of 256 KiB at 0x03000000
# (A), 0x03100000 (B) and 0x03200000 (C, ARM9 only); shared WRAM to the ARM7.
set(_roms_dsi dsi)
set(_rom_nwram_dsi "dsi:0x00008180,0x00858080,0,0x00008482,0,0x00403000,0x01403100,0x02403200,0x00403000,0x01403100,0,0x03020000")
set(_rom_images)
foreach(rom IN LISTS _roms)
  file(GLOB _rom_headers CONFIGURE_DEPENDS ${_rom_src}/${rom}/*.h)
  set(bins)
  set(dsi_flags)
  set(dsi_arg)
  if(rom IN_LIST _roms_dsi)
    set(dsi_flags -DDSI)
    set(dsi_arg ${_rom_nwram_${rom}})
  endif()
  foreach(cpu arm9 arm7)
    set(base ${_rom_out}/${rom}_${cpu})
    # A ROM without a program for one CPU gets the idle one.
    set(src ${_rom_src}/${rom}/${cpu}.c)
    if(NOT EXISTS ${src})
      set(src ${_rom_src}/common/idle_${cpu}.c)
    endif()
    add_custom_command(
      OUTPUT ${base}.bin
      COMMAND ${ARM_GCC} ${_rom_flags_${cpu}} ${dsi_flags} -marm -O2 -std=gnu11 -Wall -Wextra -Werror
              -ffreestanding -nostdlib -nostartfiles -fno-builtin -fno-tree-loop-distribute-patterns
              -Wl,-T,${_rom_src}/common/${cpu}.ld -Wl,--no-warn-rwx-segments -Wl,--fatal-warnings
              -o ${base}.elf ${_rom_src}/common/crt0.S ${src} -lgcc
      COMMAND ${ARM_OBJCOPY} -O binary ${base}.elf ${base}.bin
      DEPENDS ${src} ${_rom_common} ${_rom_headers}
      VERBATIM)
    list(APPEND bins ${base}.bin)
  endforeach()
  string(TOUPPER ${rom} title)
  add_custom_command(
    OUTPUT ${_rom_out}/${rom}.nds
    COMMAND console_rom_builder ${_rom_out}/${rom}.nds "FEN ${title}" FNCT
            ${_rom_out}/${rom}_arm9.bin ${_rom_load_arm9} ${_rom_load_arm9}
            ${_rom_out}/${rom}_arm7.bin ${_rom_load_arm7} ${_rom_load_arm7} ${dsi_arg}
    DEPENDS console_rom_builder ${bins}
    VERBATIM)
  list(APPEND _rom_images ${_rom_out}/${rom}.nds)
endforeach()
add_custom_target(console_test_roms ALL DEPENDS ${_rom_images})

# The scene ROMs' pictures need the 2D scanline renderer, the geometry engine
# and the 3D rasteriser; their tests skip until those are in the tree.
set(_gpu ${PROJECT_SOURCE_DIR}/core/gpu)
set(_have_2d 0)
set(_have_geometry 0)
set(_have_raster 0)
if(EXISTS ${_gpu}/soft_renderer_2d_obj.cpp)
  set(_have_2d 1)
endif()
if(EXISTS ${_gpu}/gpu3d_polygon.cpp)
  set(_have_geometry 1)
endif()
if(EXISTS ${_gpu}/soft_renderer_3d_raster.cpp)
  set(_have_raster 1)
endif()

foreach(target tessarin_core_tests tessarin_core_bench)
  if(TARGET ${target})
    add_dependencies(${target} console_test_roms)
    fen_test_paths(${target} FEN_CONSOLE_ROM_DIR ${_rom_out})
    target_compile_definitions(${target} PRIVATE FEN_CONSOLE_HAVE_2D=${_have_2d} FEN_CONSOLE_HAVE_GEOMETRY=${_have_geometry}
                               FEN_CONSOLE_HAVE_RASTER=${_have_raster})
  endif()
endforeach()
