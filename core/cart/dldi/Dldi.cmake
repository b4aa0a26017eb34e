# The built-in DLDI driver is assembled from the source here and embedded.
set(_dldi_src ${CMAKE_CURRENT_LIST_DIR})
set(_dldi_dir ${CMAKE_CURRENT_BINARY_DIR}/dldi)
file(MAKE_DIRECTORY ${_dldi_dir})
add_custom_command(
  OUTPUT ${_dldi_dir}/dldi_driver.bin
  COMMAND ${ARM_AS} -mcpu=arm946e-s -o ${_dldi_dir}/dldi_driver.o ${_dldi_src}/dldi_driver.s
  COMMAND ${ARM_LD} -T ${_dldi_src}/dldi_driver.ld -o ${_dldi_dir}/dldi_driver.elf ${_dldi_dir}/dldi_driver.o
  COMMAND ${ARM_OBJCOPY} -O binary ${_dldi_dir}/dldi_driver.elf ${_dldi_dir}/dldi_driver.bin
  DEPENDS ${_dldi_src}/dldi_driver.s ${_dldi_src}/dldi_driver.ld
  VERBATIM)
fen_embed_binary(_dldi_cpp kDldiDriverImage ${_dldi_dir}/dldi_driver.bin)
set(FEN_DLDI_SOURCES ${_dldi_cpp})
