ENTRY(_start)
SECTIONS {
  . = 0x00010000;
  .text : { *(.text.entry) *(.text*) }
  . = 0x00020000;
  .data : { *(.data*) }
  .keep 0x01FFD500 : { *(.keep) }
  .iq 0x01FFD540 : { *(.iq) }
  .stub 0x022FA144 : { *(.stub) }
  /DISCARD/ : { *(.ARM.*) *(.note*) }
}
