# The built-in BIOS images are assembled from the sources here and embedded.
set(_bios_src ${CMAKE_CURRENT_LIST_DIR})
set(_bios_dir ${CMAKE_CURRENT_BINARY_DIR}/bios)
file(MAKE_DIRECTORY ${_bios_dir})
set(_sources)
foreach(img arm9 arm7)
  set(src ${_bios_src}/${img}_bios.s)
  set(obj ${_bios_dir}/${img}_bios.o)
  set(elf ${_bios_dir}/${img}_bios.elf)
  set(bin ${_bios_dir}/${img}_bios.bin)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${ARM_AS} -mcpu=arm946e-s -I ${_bios_src} -I ${_bios_dir} -o ${obj} ${src}
    COMMAND ${ARM_LD} -T ${_bios_src}/${img}_bios.ld -o ${elf} ${obj}
    COMMAND ${ARM_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${src} ${_bios_src}/${img}_bios.ld ${FEN_BIOS_EXTRA_DEPS_${img}}
    VERBATIM)
  fen_embed_binary(cpp kBuiltin_${img}_bios ${bin})
  list(APPEND _sources ${cpp})
endforeach()
set(FEN_BIOS_SOURCES ${_sources})
