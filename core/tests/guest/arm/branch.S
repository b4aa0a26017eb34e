@ Branches, links and ARM/Thumb interworking through BX. ARMv4T subset.
#include "harness.inc"
    .text
tests:
    INIT
    bl      1f
    mov     r0, #1
    b       2f
1:  mov     r1, lr
    mov     pc, lr
2:  adr     r2, 1b
    sub     r1, r1, r2
    SAVE
    @ Conditional branches taken and not taken.
    INIT
    cmp     r1, #1
    beq     1f
    mov     r0, #1
1:  bne     2f
    mov     r5, #2
2:  bcs     3f
    mov     r6, #3
3:  bmi     4f
    mov     r7, #4
4:  SAVE
    @ Into Thumb and back through BX.
    INIT
    adr     r0, 1f + 1
    bx      r0
    .thumb
1:  movs    r1, #5
    adds    r1, #3
    adr     r2, 2f
    bx      r2
    .balign 4
    .arm
2:  add     r3, r1, #1
    SAVE
    @ Thumb BL pairs, conditional and unconditional branches.
    INIT
    THUMB_BEGIN
    movs    r0, #0
    bl      3f
    adds    r0, #1
    b       4f
3:  mov     r5, lr
    adds    r0, #2
    bx      lr
4:  cmp     r0, #3
    beq     5f
    movs    r6, #1
5:  bne     6f
    movs    r7, #1
6:  THUMB_END
    adr     r1, 3b
    sub     r5, r5, r1
    SAVE
    @ MOV PC and ADD PC in Thumb stay in Thumb state.
    INIT
    THUMB_BEGIN
    adr     r0, 1f
    mov     pc, r0
    movs    r1, #1
    .balign 4
1:  movs    r2, #2
    THUMB_END
    SAVE
    @ BX PC from Thumb lands in ARM state at the next word.
    INIT
    THUMB_BEGIN
    movs    r0, #9
    .balign 4
    bx      pc
    nop
    .arm
    add     r0, r0, #1
    SAVE
    END_TESTS
