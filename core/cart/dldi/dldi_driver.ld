SECTIONS { . = 0xBF800000; .text : { *(.text) } }
