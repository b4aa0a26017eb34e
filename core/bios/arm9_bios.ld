SECTIONS { . = 0xFFFF0000; .text : { *(.text) } }
