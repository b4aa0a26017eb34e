# The thread tests' guest code, assembled with arm-none-eabi: one binary per
# section (each planted at its own address) and a header of its symbols.
if(TARGET fen_game_tests)
  set(_kdir ${CMAKE_CURRENT_BINARY_DIR}/threads_guest)
  set(_ksrc ${CMAKE_CURRENT_LIST_DIR}/switch_guest.s)
  set(_klds ${CMAKE_CURRENT_LIST_DIR}/switch_guest.ld)
  file(MAKE_DIRECTORY ${_kdir})
  add_custom_command(
    OUTPUT ${_kdir}/switch_guest.elf
    COMMAND ${ARM_AS} -mcpu=arm946e-s -o ${_kdir}/switch_guest.o ${_ksrc}
    COMMAND ${ARM_LD} -T ${_klds} -o ${_kdir}/switch_guest.elf ${_kdir}/switch_guest.o
    DEPENDS ${_ksrc} ${_klds}
    VERBATIM)
  set(_kembedded)
  foreach(_section bios sched context text)
    add_custom_command(
      OUTPUT ${_kdir}/switch_${_section}.bin
      COMMAND ${ARM_OBJCOPY} -O binary -j .${_section} ${_kdir}/switch_guest.elf ${_kdir}/switch_${_section}.bin
      DEPENDS ${_kdir}/switch_guest.elf
      VERBATIM)
    fen_embed_binary(_cpp kSwitchGuest_${_section} ${_kdir}/switch_${_section}.bin)
    list(APPEND _kembedded ${_cpp})
  endforeach()
  fen_guest_symbols(${_kdir}/switch_guest_symbols.h ${_kdir}/switch_guest.elf kSwitch)
  target_sources(fen_game_tests PRIVATE ${_kembedded} ${_kdir}/switch_guest_symbols.h)
  target_include_directories(fen_game_tests PRIVATE ${_kdir})
endif()
