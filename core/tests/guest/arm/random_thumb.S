@ Frame for randomized Thumb streams: 32 segments of 48 halfword slots run in
@ Thumb state from a fixed register state, each followed by SAVE. The test
@ finds the slots as runs of 48 Thumb NOPs (MOV r8, r8) and fills them. r7
@ points into scratch memory for the generated loads and stores.
#include "harness.inc"
    .text
tests:
    .rept   32
    INIT
    msr     cpsr_f, #0x60000000
    THUMB_BEGIN
    mov     r7, r10
    .rept   48
    .hword  0x46C0
    .endr
    THUMB_END
    SAVE
    .endr
    END_TESTS
