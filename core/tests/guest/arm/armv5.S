@ ARMv5TE additions, ARM9 only: signed halfword multiplies, saturating
@ arithmetic and the Q flag, CLZ, BLX, doubleword transfers and the
@ interworking loads of PC.
#include "harness.inc"
    .text
    .arch   armv5te
tests:
    .irp xy, bb, bt, tb, tt
    INIT
    ldr     r0, =0x7FFF8001
    ldr     r1, =0x80017FFF
    smul\xy r5, r0, r1
    smla\xy r6, r0, r1, r3
    mrs     r7, cpsr
    mov     r8, r2
    mov     r9, r3
    smlal\xy r8, r9, r0, r1
    SAVE
    .endr
    .irp y, b, t
    INIT
    ldr     r0, =0x7FFF8001
    smulw\y r5, r6, r0
    smlaw\y r7, r5, r0, r3
    mrs     r8, cpsr
    smulw\y r9, r2, r0
    SAVE
    .endr
    @ Q flag: set by an overflowing SMLA, kept by later non-overflowing ops.
    INIT
    mov     r0, #1
    smlabb  r5, r0, r0, r3
    mrs     r6, cpsr
    qadd    r7, r1, r1
    mrs     r8, cpsr
    SAVE
    .irp op, qadd, qsub, qdadd, qdsub
    INIT
    \op     r0, r3, r1
    \op     r5, r2, r1
    \op     r6, r1, r3
    \op     r7, r2, r2
    \op     r8, r5, r6
    mrs     r9, cpsr
    SAVE
    .endr
    INIT
    mov     r0, #0
    mov     r1, #0x40000000
    qdadd   r5, r0, r1
    mrs     r6, cpsr
    SAVE
    INIT
    clz     r0, r0
    clz     r1, r1
    clz     r5, r2
    clz     r6, r6
    clz     r7, r12
    SAVE
    @ BLX immediate and register, and BLX back from Thumb.
    INIT
    blx     1f
    b       2f
    .thumb
    .balign 2
1:  mov     r5, lr
    movs    r0, #3
    blx     3f
    movs    r1, #4
    bx      r5
    .arm
    .balign 4
3:  mov     r6, lr
    add     r7, r7, #1
    bx      lr
2:  adr     r8, 1b
    sub     r5, r5, r8
    sub     r6, r6, r8
    SAVE
    INIT
    adr     r0, 1f + 1
    blx     r0
    b       2f
    .thumb
1:  movs    r1, #6
    mov     r5, lr
    adr     r2, 3f
    blx     r2
    bx      r5
    .balign 4
    .arm
3:  add     r6, r6, #1
    bx      lr
2:  adr     r8, 1b
    sub     r5, r5, r8
    SAVE
    @ ARM BLX through LR itself: jumps to the old LR.
    INIT
    adr     lr, 1f
    blx     lr
    mov     r0, #1
1:  adr     r1, 1b
    sub     r1, lr, r1
    SAVE
    @ LDR, LDM and POP into PC interwork on the ARMv5.
    INIT
    adr     r0, 1f + 1
    str     r0, [r10]
    ldr     pc, [r10]
    .thumb
1:  movs    r1, #1
    adr     r0, 2f
    push    {r0}
    pop     {pc}
    .balign 4
    .arm
2:  adr     r0, 3f + 1
    str     r0, [r10, #4]
    add     r11, r10, #4
    ldmia   r11, {pc}
    .thumb
3:  movs    r5, #5
    THUMB_END
    SAVE
    @ Doubleword transfers.
    INIT
    ldrd    r0, r1, [r10]
    ldrd    r4, r5, [r10, #8]!
    ldrd    r6, r7, [r10], #-8
    strd    r2, r3, [r10, #16]
    mov     r11, #8
    strd    r4, r5, [r10, r11]!
    ldrd    r8, r9, [r10, -r11]
    ldr     r12, [r10, #16 - 8]
    SAVE
    END_TESTS
