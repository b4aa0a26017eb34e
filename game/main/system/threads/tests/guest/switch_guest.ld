SECTIONS {
  .bios 0xFFFF0000 : { *(.bios) }
  .sched 0x02079380 : { *(.sched) }
  .context 0x02079D4C : { *(.context) }
  .text 0x02180000 : { *(.text*) }
  /DISCARD/ : { *(.ARM.*) *(.note*) *(.data*) *(.bss*) }
}
