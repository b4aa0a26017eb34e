ENTRY(_start)
SECTIONS {
  . = 0x02000800;
  .text : { *(.text.entry) *(.text*) }
  .data : { *(.data*) }
  .bss : { *(.bss*) }
  /DISCARD/ : { *(.ARM.*) *(.note*) }
}
