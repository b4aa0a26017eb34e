@ Single, halfword and swap transfers with every addressing mode and
@ write-back form, at aligned addresses. Unaligned accesses and STR PC are unit
@ tests: there the console rotates, aligns and stores PC + 12 where qemu does
@ not. ARMv4T subset.
#include "harness.inc"
    .text
tests:
    @ Immediate offsets: pre with and without write-back, post, up and down.
    INIT
    ldr     r0, [r10]
    ldr     r1, [r10, #8]
    ldr     r2, [r10, #8]!
    ldr     r3, [r10], #-4
    ldr     r4, [r10, #-4]!
    ldrb    r5, [r10, #3]
    ldrb    r6, [r10, #-1]!
    ldrb    r7, [r10], #5
    SAVE
    INIT
    str     r5, [r10]
    str     r6, [r10, #16]!
    str     r2, [r10], #8
    strb    r5, [r10, #1]
    strb    r6, [r10, #-4]!
    strb    r4, [r10], #-8
    ldr     r0, [r10, #8]
    ldr     r1, [r10, #16]
    SAVE
    @ Register offsets with every shift.
    .irp sh, lsl, lsr, asr, ror
    INIT
    mov     r11, #16
    mov     r12, #0x40
    ldr     r0, [r10, r11]
    ldr     r1, [r10, r11, \sh #2]!
    ldr     r2, [r10], -r12, \sh #1
    ldrb    r3, [r10, -r11, \sh #1]
    str     r5, [r10, r12, \sh #1]
    ldr     r4, [r10, r12, \sh #1]
    strb    r6, [r10, r11, \sh #2]!
    ldr     r7, [r10]
    SAVE
    .endr
    @ Load into the base register: the loaded value wins over write-back.
    INIT
    mov     r0, r10
    ldr     r0, [r0], #4
    mov     r1, r10
    ldr     r1, [r1, #4]!
    SAVE
    @ Halfwords and signed loads.
    INIT
    ldrh    r0, [r10]
    ldrh    r1, [r10, #6]
    ldrsh   r2, [r10, #2]
    ldrsb   r3, [r10, #3]
    ldrsb   r4, [r10, #7]
    mov     r11, #4
    ldrh    r5, [r10, r11]!
    ldrsh   r6, [r10], -r11
    ldrh    r7, [r10, #-2]!
    SAVE
    INIT
    strh    r5, [r10]
    strh    r6, [r10, #8]!
    mov     r11, #12
    strh    r2, [r10], r11
    strh    r4, [r10, -r11]
    ldr     r0, [r10, #-12]
    ldr     r1, [r10, #-8]
    ldrh    r2, [r10, #-6]
    SAVE
    INIT
    mov     r0, r10
    ldrh    r0, [r0, #2]!
    SAVE
    @ SWP and SWPB, also with the same register as source and destination.
    INIT
    swp     r0, r5, [r10]
    swpb    r1, r6, [r10]
    swp     r2, r2, [r10]
    ldr     r3, [r10]
    add     r11, r10, #8
    swpb    r4, r4, [r11]
    ldr     r7, [r11]
    SAVE
    END_TESTS
