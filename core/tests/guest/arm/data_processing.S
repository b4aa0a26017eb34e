@ Data processing: every operation, every shifter form, with and without S,
@ around the carry and overflow boundaries. ARMv4T subset: runs on both CPUs.
#include "harness.inc"
    .text
tests:
    @ Every operation with S on boundary operands.
    .irp op, ands, eors, subs, rsbs, adds, adcs, sbcs, rscs, orrs, bics
    INIT
    \op     r0, r2, r3
    \op     r1, r3, r4
    \op     r5, r4, r1
    \op     r6, r0, r0
    SAVE
    INIT
    msr     cpsr_f, #0x20000000         @ carry in
    \op     r0, r2, r2
    \op     r1, r4, r1
    \op     r7, r3, r1
    \op     r8, r1, r4
    SAVE
    .endr

    @ Test operations and moves.
    INIT
    tst     r2, r3
    mrs     r0, cpsr
    teq     r4, r4
    mrs     r1, cpsr
    cmp     r1, r1
    mrs     r5, cpsr
    cmn     r3, r1
    mrs     r6, cpsr
    movs    r7, #0
    mvns    r8, r4
    SAVE

    @ Immediate operands: rotate 0 keeps C, a rotated one sets it from bit 31.
    INIT
    msr     cpsr_f, #0x20000000
    ands    r0, r4, #0xFF
    mrs     r1, cpsr
    ands    r5, r4, #0x80000000
    mrs     r6, cpsr
    ands    r7, r4, #0x3FC
    mrs     r8, cpsr
    adds    r9, r3, #1
    rsbs    r10, r1, #0
    SAVE

    @ Shifts by immediate: every kind and amounts 0, 1, 31 (0 is 32 or RRX).
    .irp sh, lsl, lsr, asr, ror
    .irp amt, 0, 1, 31
    INIT
    msr     cpsr_f, #0x20000000
    movs    r0, r2, \sh #\amt
    mrs     r1, cpsr
    movs    r5, r6, \sh #\amt
    mrs     r7, cpsr
    adds    r8, r5, r6, \sh #\amt
    eor     r9, r3, r4, \sh #\amt
    SAVE
    .endr
    .endr
    INIT
    msr     cpsr_f, #0x20000000
    movs    r0, r6, rrx
    mrs     r1, cpsr
    movs    r5, r1, rrx
    SAVE

    @ Shifts by register: amounts 0, 1, 31, 32, 33, 255, 256.
    .irp sh, lsl, lsr, asr, ror
    INIT
    mov     r12, #0
    movs    r0, r6, \sh r12
    mrs     r1, cpsr
    mov     r12, #31
    movs    r5, r6, \sh r12
    mrs     r7, cpsr
    mov     r12, #32
    movs    r8, r6, \sh r12
    mrs     r9, cpsr
    mov     r12, #33
    movs    r10, r2, \sh r12
    mrs     r11, cpsr
    SAVE
    INIT
    mov     r12, #255
    movs    r0, r6, \sh r12
    mrs     r1, cpsr
    mov     r12, #256
    movs    r5, r6, \sh r12
    mrs     r7, cpsr
    mov     r12, #1
    adds    r8, r6, r6, \sh r12
    mrs     r9, cpsr
    SAVE
    .endr

    @ PC as an operand: Rn and Rm read the instruction address + 8.
    INIT
    mov     r0, pc
    add     r1, pc, #0
    add     r5, r0, pc
    sub     r6, pc, r0
    SAVE

    @ Conditions: every code after flags from a compare.
    .irp a, 0, 1, 2
    INIT
    .if \a == 0
    cmp     r1, r1
    .elseif \a == 1
    cmp     r2, r3
    .else
    cmn     r4, r1
    .endif
    mov     r0, #0
    mov     r1, #0
    orreq   r0, r0, #0x0001
    orrne   r0, r0, #0x0002
    orrcs   r0, r0, #0x0004
    orrcc   r0, r0, #0x0008
    orrmi   r0, r0, #0x0010
    orrpl   r0, r0, #0x0020
    orrvs   r0, r0, #0x0040
    orrvc   r0, r0, #0x0080
    orrhi   r0, r0, #0x0100
    orrls   r0, r0, #0x0200
    orrge   r0, r0, #0x0400
    orrlt   r0, r0, #0x0800
    orrgt   r0, r0, #0x1000
    orrle   r0, r0, #0x2000
    orral   r0, r0, #0x4000
    SAVE
    .endr
    END_TESTS
