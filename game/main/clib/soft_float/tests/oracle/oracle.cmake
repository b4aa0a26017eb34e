# The soft-float oracle of the game tests: a small arm-none-eabi program made of
# the toolchain's own soft-float runtime, run under qemu-arm by the tests.
if(TARGET fen_game_tests)
  find_program(FEN_ARM_GCC arm-none-eabi-gcc)
  find_program(FEN_QEMU_ARM qemu-arm)
  if(FEN_ARM_GCC AND FEN_QEMU_ARM)
    set(src ${CMAKE_CURRENT_LIST_DIR}/oracle.c)
    set(elf ${CMAKE_CURRENT_BINARY_DIR}/softfloat_oracle.elf)
    add_custom_command(
      OUTPUT ${elf}
      COMMAND ${FEN_ARM_GCC} -O2 -marm -mfloat-abi=soft -ffreestanding -nostdlib -nostartfiles -static
              -o ${elf} ${src} -lgcc
      DEPENDS ${src}
      COMMENT "Building the soft-float oracle"
      VERBATIM)
    add_custom_target(fen_softfloat_oracle DEPENDS ${elf})
    add_dependencies(fen_game_tests fen_softfloat_oracle)
    target_compile_definitions(fen_game_tests PRIVATE FEN_QEMU_ARM="${FEN_QEMU_ARM}")
    fen_test_paths(fen_game_tests FEN_SOFTFLOAT_ORACLE ${elf})
  endif()
endif()
