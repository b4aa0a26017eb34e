@ The pure SWI routines of the BIOS images (the ARM9's and the ARM7's), assembled as ordinary functions
@ for the test harness, with a caller that checks what they must keep.

    .include "bios_defs.inc"
    .include "bios_tables.inc"

    .text
bios_base:
    .include "swi_arith.inc"
    .include "swi_crc16.inc"
    .include "swi_copy.inc"
    .include "swi_unpack.inc"
    .include "swi_diff.inc"
    .include "swi_lookup.inc"

sine_table:
    sine_table_data
pitch_table:
    pitch_table_data
volume_table:
    volume_table_data
    .balign 4

    .global _start
_start:
    bl      harness_main
    mov     r7, #1                      @ exit
    svc     #0

@ u32 harness_call(u32 regs[4], routine): runs the routine with r0-r3 from
@ regs and stores them back. Returns bit 0 when SP came back moved, bit 1
@ when one of r5-r11 came back changed.
    .global harness_call
harness_call:
    push    {r4-r11, lr}
    push    {r0}
    mov     r12, r1
    ldm     r0, {r0-r3}
    ldr     r5, =0xA5A50005
    add     r6, r5, #1
    add     r7, r5, #2
    add     r8, r5, #3
    add     r9, r5, #4
    add     r10, r5, #5
    add     r11, r5, #6
    ldr     r4, =saved_sp
    str     sp, [r4]
    mov     lr, pc
    bx      r12
    ldr     r4, =saved_sp
    ldr     r4, [r4]
    subs    r12, r4, sp
    movne   r12, #1
    mov     sp, r4
    ldr     r4, =0xA5A50005
    cmp     r5, r4
    addeq   r4, r4, #1
    cmpeq   r6, r4
    addeq   r4, r4, #1
    cmpeq   r7, r4
    addeq   r4, r4, #1
    cmpeq   r8, r4
    addeq   r4, r4, #1
    cmpeq   r9, r4
    addeq   r4, r4, #1
    cmpeq   r10, r4
    addeq   r4, r4, #1
    cmpeq   r11, r4
    orrne   r12, r12, #2
    pop     {r4}
    stm     r4, {r0-r3}
    mov     r0, r12
    pop     {r4-r11, lr}
    bx      lr
    .ltorg

@ Routine addresses by SWI number; 0 where a number has no pure routine.
    .global harness_routines
harness_routines:
    .word   0, swi_nop, swi_nop, swi_delay, 0, 0, 0, 0, 0, swi_div
    .word   swi_nop, swi_cpu_set, swi_cpu_fast_set, swi_sqrt, swi_crc16
    .word   swi_return_zero, swi_bit_unpack, swi_lz77_bytes, swi_lz77_halves
    .word   swi_nop, swi_rle_bytes, swi_rle_halves, swi_diff8, swi_nop, swi_diff16
    .word   swi_nop, swi_sine, swi_pitch, swi_volume, swi_fixed_words
    .global harness_routine_count
harness_routine_count:
    .word   (harness_routine_count - harness_routines) / 4

    .bss
    .balign 4
saved_sp:
    .space  4
