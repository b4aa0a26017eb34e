@ Frame for randomized instruction streams: 32 segments of 48 instruction
@ slots, each run from a fixed register state and followed by SAVE. The test
@ finds the slots as runs of 48 NOPs, fills them with generated instructions
@ and runs the patched image on qemu and on the interpreter. r10 points into
@ scratch memory for the generated loads and stores.
#include "harness.inc"
    .text
tests:
    .rept   32
    INIT
    msr     cpsr_f, #0x60000000
    .rept   48
    .word   0xE1A00000
    .endr
    SAVE
    .endr
    END_TESTS
