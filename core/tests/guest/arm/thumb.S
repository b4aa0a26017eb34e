@ Thumb: shifts, three-operand and immediate arithmetic, the register ALU,
@ high registers, address forms, loads and stores, PUSH, POP, STMIA, LDMIA.
@ Each case ends on the operation whose flags it checks. ARMv4T subset: runs
@ on both CPUs.
#include "harness.inc"
    .text

@ A case: carry in (TBEGIN) or not (TBEGIN_NC), Thumb code, then back to ARM
@ to save. MULS starts without carry: the ARM7 clears C, the ARM9 keeps it.
    .macro TBEGIN
    INIT
    msr     cpsr_f, #0x20000000
    THUMB_BEGIN
    .endm

    .macro TBEGIN_NC
    INIT
    THUMB_BEGIN
    .endm

    .macro TEND
    THUMB_END
    SAVE
    .endm

tests:
    @ Shifts by immediate; #0 keeps C for LSL and means 32 for LSR and ASR.
    TBEGIN
    lsls r0, r6, #0
    TEND
    TBEGIN
    lsls r0, r6, #1
    TEND
    TBEGIN
    lsls r0, r6, #31
    TEND
    TBEGIN
    lsrs r0, r6, #1
    TEND
    TBEGIN
    lsrs r0, r2, #32
    TEND
    TBEGIN
    lsrs r0, r6, #31
    TEND
    TBEGIN
    asrs r0, r2, #32
    TEND
    TBEGIN
    asrs r0, r6, #4
    TEND
    @ Three-operand and 8-bit immediate arithmetic.
    TBEGIN
    adds r0, r3, r1
    TEND
    TBEGIN
    subs r0, r2, r1
    TEND
    TBEGIN
    adds r0, r4, #7
    TEND
    TBEGIN
    subs r0, r1, #2
    TEND
    TBEGIN
    movs r0, #0
    TEND
    TBEGIN
    movs r7, #200
    TEND
    TBEGIN
    cmp r7, #31
    TEND
    TBEGIN
    cmp r7, #32
    TEND
    TBEGIN
    adds r7, #255
    TEND
    TBEGIN
    subs r7, #32
    TEND
    @ Register ALU, each operation.
    .irp op, ands, eors, adcs, sbcs, orrs, bics, mvns
    TBEGIN
    \op r5, r6
    TEND
    TBEGIN
    \op r2, r3
    TEND
    TBEGIN
    \op r1, r4
    TEND
    .endr
    TBEGIN_NC
    muls r5, r6
    TEND
    TBEGIN_NC
    muls r2, r3
    TEND
    TBEGIN_NC
    muls r1, r4
    TEND
    TBEGIN_NC
    muls r1, r0
    TEND
    .irp op, tst, cmp, cmn
    TBEGIN
    \op r5, r6
    TEND
    TBEGIN
    \op r2, r3
    TEND
    TBEGIN
    \op r1, r1
    TEND
    .endr
    TBEGIN
    negs r0, r0
    TEND
    TBEGIN
    negs r0, r2
    TEND
    TBEGIN
    negs r0, r5
    TEND
    @ Shifts by register: 0, 1, 31, 32, 33 and 255.
    .irp op, lsls, lsrs, asrs, rors
    TBEGIN
    \op r6, r0
    TEND
    TBEGIN
    \op r6, r7
    TEND
    TBEGIN
    movs r1, #32
    \op r6, r1
    TEND
    TBEGIN
    movs r1, #33
    \op r2, r1
    TEND
    TBEGIN
    movs r1, #255
    \op r6, r1
    TEND
    .endr
    @ High registers and address forms.
    TBEGIN
    add r8, r5
    add r0, r8
    TEND
    TBEGIN
    mov r9, r12
    mov r0, r9
    cmp r9, r0
    TEND
    TBEGIN
    cmp r11, r9
    TEND
    TBEGIN
    add r0, pc, #16
    adr r1, 1f
    .balign 4
1:  add r5, sp, #8
    TEND
    TBEGIN
    add sp, #-16
    add sp, #256
    mov r0, sp
    TEND
    @ Loads and stores by register, immediate, PC and SP.
    TBEGIN
    mov r0, r10
    movs r1, #8
    str r5, [r0, r1]
    ldr r2, [r0, r1]
    ldrb r3, [r0, r1]
    TEND
    TBEGIN
    mov r0, r10
    movs r1, #6
    strh r6, [r0, r1]
    ldrh r2, [r0, r1]
    ldrsh r3, [r0, r1]
    ldrsb r4, [r0, r1]
    TEND
    TBEGIN
    mov r0, r10
    strb r6, [r0, #3]
    ldr r1, [r0, #0]
    ldrb r2, [r0, #31]
    TEND
    TBEGIN
    mov r0, r10
    str r5, [r0, #124]
    ldr r1, [r0, #124]
    strh r5, [r0, #62]
    ldrh r2, [r0, #62]
    TEND
    TBEGIN
    ldr r0, 1f
    b 2f
    .balign 4
1:  .word 0x13572468
2:  ldr r1, =0x2468ACE0
    TEND
    TBEGIN
    add sp, #-256
    str r5, [sp, #4]
    ldr r0, [sp, #4]
    ldr r1, [sp, #252]
    TEND
    @ PUSH, POP, STMIA, LDMIA.
    TBEGIN
    push {r0-r3, lr}
    movs r0, #0
    movs r1, #0
    pop {r0, r1}
    pop {r2, r3, r4}
    TEND
    TBEGIN
    mov r0, r10
    stmia r0!, {r1, r5, r6}
    mov r1, r10
    ldmia r1!, {r2, r3, r4}
    TEND
    TBEGIN
    mov r0, r10
    stmia r0!, {r0, r1}
    mov r1, r10
    ldmia r1!, {r5, r6}
    TEND
    TBEGIN
    mov r1, r10
    ldmia r1!, {r2}
    ldmia r1!, {r3, r4, r5, r6, r7}
    TEND
    @ POP {PC} returns in Thumb state.
    TBEGIN
    adr r0, 1f
    adds r0, #1
    push {r0}
    pop {pc}
    movs r5, #1
    .balign 4
1:  movs r6, #2
    TEND
    END_TESTS
