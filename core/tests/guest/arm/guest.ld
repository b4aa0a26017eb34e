/* Differential guest programs: code at the load address, then the data that
   holds the result block, in one image for the emulator's flat memory. The
   code writes its own inline words (SAVE), so the one segment is writable. */
ENTRY(_start)
PHDRS
{
    image PT_LOAD FLAGS(7);
}
SECTIONS
{
    . = 0x02000000;
    .text : { *(.text.start) *(.text*) } :image
    . = ALIGN(16);
    .data : { *(.data*) } :image
}
