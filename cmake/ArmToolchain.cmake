# The arm-none-eabi toolchain assembles the built-in BIOS images and builds the
# guest programs of the tests.
find_program(ARM_AS arm-none-eabi-as REQUIRED)
find_program(ARM_GCC arm-none-eabi-gcc REQUIRED)
find_program(ARM_LD arm-none-eabi-ld REQUIRED)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)
find_program(QEMU_ARM qemu-arm)

# fen_embed_binary(<target-var> <symbol> <binary-file>): a C++ source holding the
# file's bytes as `extern const unsigned char <symbol>[]` and `<symbol>_size`.
function(fen_embed_binary out_var symbol bin)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DIN=${bin} -DOUT=${cpp} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake
    DEPENDS ${bin} ${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake
    VERBATIM)
  set(${out_var} ${cpp} PARENT_SCOPE)
endfunction()
