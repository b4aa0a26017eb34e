# The arm-none-eabi toolchain assembles the built-in BIOS images and builds the
# guest programs of the tests.
find_program(ARM_AS arm-none-eabi-as REQUIRED)
find_program(ARM_GCC arm-none-eabi-gcc REQUIRED)
find_program(ARM_LD arm-none-eabi-ld REQUIRED)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)
find_program(QEMU_ARM qemu-arm)
find_program(ARM_NM arm-none-eabi-nm REQUIRED)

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

# fen_guest_symbols(<header> <elf> <prefix>): a header of the guest program's
# symbols as `constexpr u32 <prefix>_<name>` (runtime/guest/GuestSymbols.cmake).
function(fen_guest_symbols header elf prefix)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DNM=${ARM_NM} -DELF=${elf} -DOUT=${header} -DPREFIX=${prefix}
            -P ${PROJECT_SOURCE_DIR}/runtime/guest/GuestSymbols.cmake
    DEPENDS ${elf} ${PROJECT_SOURCE_DIR}/runtime/guest/GuestSymbols.cmake
    VERBATIM)
endfunction()
