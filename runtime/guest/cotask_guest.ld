ENTRY(task1)
SECTIONS {
  . = 0x02100000;
  .text : { *(.text*) }
  .data : { *(.data*) }
  .bss : { *(.bss*) }
  /DISCARD/ : { *(.ARM.*) *(.note*) }
}
