/* Test program layout for the ARM7: loaded at its run address by direct boot. */
ENTRY(_start)
MEMORY { ram : ORIGIN = 0x03800000, LENGTH = 0xF000 }
SECTIONS {
    .text : { *(.text.start) *(.text*) *(.rodata*) *(.data*) . = ALIGN(4); } > ram
    .bss (NOLOAD) : { __bss_start = .; *(.bss*) *(COMMON) . = ALIGN(4); __bss_end = .; } > ram
    /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
