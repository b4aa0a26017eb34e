ENTRY(_start)
SECTIONS { . = 0xFFFF0000; .text : { *(.text*) } /DISCARD/ : { *(.ARM.*) *(.note*) } }
