@ Multiplies, including the long and accumulating forms, on operands around
@ the sign and width boundaries. ARMv4T subset: runs on both CPUs. The carry
@ is clear before every MULS (the ARM7 clears it, the ARM9 keeps it).
#include "harness.inc"
    .text
tests:
    .irp a, r1, r2, r3, r4, r5, r6
    INIT
    mul     r0, \a, r6
    muls    r7, \a, r4
    mrs     r8, cpsr
    mla     r9, \a, r5, r3
    mlas    r10, \a, r2, r2
    mrs     r11, cpsr
    SAVE
    INIT
    umull   r0, r7, \a, r6
    umulls  r8, r9, \a, r4
    mrs     r10, cpsr
    smull   r11, r12, \a, r2
    SAVE
    INIT
    smulls  r0, r7, \a, r3
    mrs     r8, cpsr
    mov     r9, r5
    mov     r10, r6
    umlal   r9, r10, \a, r4
    mov     r11, r3
    mov     r12, r2
    smlals  r11, r12, \a, r6
    mrs     r1, cpsr
    SAVE
    .endr
    INIT
    muls    r0, r1, r0                  @ zero result sets Z
    mrs     r5, cpsr
    umulls  r6, r7, r0, r4
    mrs     r8, cpsr
    SAVE
    END_TESTS
