# The benchmark's guest code (routines_guest.s), assembled with arm-none-eabi
# at 0x02000800 and embedded, with a header of its symbols.
if(TARGET fen_game_bench)
  set(_bdir ${CMAKE_CURRENT_BINARY_DIR}/bench_guest)
  set(_bsrc ${CMAKE_CURRENT_LIST_DIR}/routines_guest.s)
  file(MAKE_DIRECTORY ${_bdir})
  add_custom_command(
    OUTPUT ${_bdir}/routines_guest.bin ${_bdir}/routines_guest.elf
    COMMAND ${ARM_AS} -mcpu=arm946e-s -o ${_bdir}/routines_guest.o ${_bsrc}
    COMMAND ${ARM_LD} -Ttext=0x02000800 -e 0x02000800 -o ${_bdir}/routines_guest.elf ${_bdir}/routines_guest.o
    COMMAND ${ARM_OBJCOPY} -O binary -j .text ${_bdir}/routines_guest.elf ${_bdir}/routines_guest.bin
    DEPENDS ${_bsrc}
    VERBATIM)
  fen_guest_symbols(${_bdir}/routines_guest_symbols.h ${_bdir}/routines_guest.elf kBench)
  fen_embed_binary(_bcpp kBenchGuest ${_bdir}/routines_guest.bin)
  target_sources(fen_game_bench PRIVATE ${_bcpp} ${_bdir}/routines_guest_symbols.h)
  target_include_directories(fen_game_bench PRIVATE ${_bdir})
  # Routines are weak names, which alone pull nothing out of the archive.
  target_link_options(fen_game_bench PRIVATE -Wl,--undefined=_Z9StrLengthv -Wl,--undefined=_Z12FloatFromIntv
                      -Wl,--undefined=_Z14GameRecCountIdv)
endif()
