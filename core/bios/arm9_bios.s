@ Built-in ARM9 BIOS image, mapped at 0xFFFF0000: exception vectors, the SWI
@ routines the game and its system library call, the IRQ handler that calls
@ the game's handler stored at the top of DTCM, and the reset routine.

    .include "bios_defs.inc"
    .include "bios_tables.inc"

    .macro halt_cpu
    mcr     p15, 0, r0, c7, c0, 4       @ wait for interrupt
    .endm

    @ The game keeps its IRQ handler address and IRQ flag word in the top
    @ words of DTCM.
    .macro irq_words_end reg
    mrc     p15, 0, \reg, c9, c1, 0
    bic     \reg, \reg, #0xFF
    add     \reg, \reg, #0x4000
    .endm

    .macro swi_table_entries
    .word   reset_routine               @ 0
    .word   swi_nop, swi_nop            @ 1, 2
    .word   swi_delay                   @ 3
    .word   swi_intr_wait               @ 4
    .word   swi_vblank_wait             @ 5
    .word   swi_halt                    @ 6
    .word   swi_nop, swi_nop            @ 7, 8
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
    .word   swi_diff8                   @ 22
    .word   swi_nop                     @ 23
    .word   swi_diff16                  @ 24
    .word   swi_nop, swi_nop, swi_nop   @ 25-27
    .word   swi_nop, swi_nop            @ 28, 29
    .word   swi_post_flag               @ 30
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

    .include "swi_arith.inc"

    place   0x100
reset_loop:
    b       reset_loop
exception_loop:
    b       exception_loop

    place   0x108
    .include "swi_dispatch.inc"
    .include "swi_wait.inc"
    .include "swi_crc16.inc"
    .include "swi_copy.inc"
    .include "swi_unpack.inc"
    .include "swi_diff.inc"

@ Number 30: the low byte of r0 to POSTFLG.
swi_post_flag:
    mov     r12, #IO_BASE
    strb    r0, [r12, #REG_POSTFLG]
    bx      lr

    place   0x6D8
irq_handler:
    push    {r0-r3, r12, lr}
    irq_words_end r0
    mov     lr, pc
    ldr     pc, [r0, #-4]
    pop     {r0-r3, r12, lr}
    subs    pc, lr, #4

    place   0x6F8
    .include "reset_routine.inc"
    place   0x754
    place   0x1000
