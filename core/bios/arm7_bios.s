@ Built-in ARM7 BIOS image, mapped at 0: exception vectors, the sound lookup
@ tables, the SWI routines the game's ARM7 program calls, the IRQ handler
@ that calls the handler stored at 0x03FFFFFC, and the reset routine.

    .include "bios_defs.inc"
    .include "bios_tables.inc"

    .macro halt_cpu
    mov     r12, #IO_BASE
    mov     r2, #0x80
    strb    r2, [r12, #REG_HALTCNT]
    .endm

    @ The IRQ handler slot and flag word are the top words of ARM7 WRAM,
    @ seen through its mirror just below the I/O area.
    .macro irq_words_end reg
    mov     \reg, #IO_BASE
    .endm

    .macro swi_table_entries
    .word   reset_routine               @ 0
    .word   swi_nop, swi_nop            @ 1, 2
    .word   swi_delay                   @ 3
    .word   swi_intr_wait               @ 4
    .word   swi_vblank_wait             @ 5
    .word   swi_halt                    @ 6
    .word   swi_sleep                   @ 7
    .word   swi_sound_bias              @ 8
    .word   swi_div                     @ 9
    .word   swi_nop                     @ 10
    .word   swi_cpu_set                 @ 11
    .word   swi_cpu_fast_set            @ 12
    .word   swi_sqrt                    @ 13
    .word   swi_crc16                   @ 14
    .word   swi_return_zero             @ 15
    .word   swi_bit_unpack              @ 16
    .word   swi_lz77_bytes              @ 17
    .word   swi_lz77_halves             @ 18
    .word   swi_nop                     @ 19
    .word   swi_rle_bytes               @ 20
    .word   swi_rle_halves              @ 21
    .word   swi_nop, swi_nop, swi_nop   @ 22-24
    .word   swi_nop                     @ 25
    .word   swi_sine                    @ 26
    .word   swi_pitch                   @ 27
    .word   swi_volume                  @ 28
    .word   swi_fixed_words             @ 29
    .word   swi_halt_control            @ 30
    .endm

    .text
bios_base:
    b       reset_loop
    b       exception_loop              @ undefined instruction
    b       swi_dispatch
    b       exception_loop              @ prefetch abort
    b       exception_loop              @ data abort
    b       exception_loop              @ reserved
    b       irq_handler
    b       exception_loop              @ FIQ

sine_table:
    sine_table_data
pitch_table:
    pitch_table_data
volume_table:
    volume_table_data
    .balign 4

    place   0x1078
reset_loop:
    b       reset_loop
exception_loop:
    b       exception_loop

    place   0x1080
    .include "swi_dispatch.inc"
    .include "swi_wait.inc"
    .include "swi_arith.inc"
    .include "swi_crc16.inc"
    .include "swi_copy.inc"
    .include "swi_unpack.inc"
    .include "swi_lookup.inc"

swi_sleep:
    mov     r12, #IO_BASE
    mov     r2, #0xC0
    strb    r2, [r12, #REG_HALTCNT]
    bx      lr

@ Number 8: a sound bias already raised is set to its mid level.
swi_sound_bias:
    mov     r12, #IO_BASE
    add     r12, r12, #REG_SOUNDBIAS & ~0xFF
    ldrh    r1, [r12, #REG_SOUNDBIAS & 0xFF]
    cmp     r1, #0
    movne   r1, #0x200
    strhne  r1, [r12, #REG_SOUNDBIAS & 0xFF]
    bx      lr

@ Number 30: the low byte of r0 to HALTCNT.
swi_halt_control:
    mov     r12, #IO_BASE
    strb    r0, [r12, #REG_HALTCNT]
    bx      lr

    .ltorg

    place   0x1FB0
irq_handler:
    push    {r0-r3, r12, lr}
    mov     r0, #IO_BASE
    ldr     r0, [r0, #-4]
    mov     lr, pc
    bx      r0                          @ the handler may be Thumb code
    pop     {r0-r3, r12, lr}
    subs    pc, lr, #4

    place   0x1FD4
    .include "reset_routine.inc"
    place   0x2030
    place   0x4000
