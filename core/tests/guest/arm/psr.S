@ Status-register transfers from user mode: flags written by immediate and
@ register, the control byte protected. ARMv4T subset.
#include "harness.inc"
    .text
tests:
    INIT
    msr     cpsr_f, #0xF0000000
    mrs     r0, cpsr
    msr     cpsr_f, #0x50000000
    mrs     r1, cpsr
    mov     r5, #0xA0000000
    msr     cpsr_f, r5
    mrs     r6, cpsr
    SAVE
    INIT
    mov     r0, #0x1F                   @ a mode change is ignored in user mode
    msr     cpsr_c, r0
    mrs     r1, cpsr
    ldr     r5, =0xF00000FF             @ Q is ARMv5 only: left clear
    msr     cpsr_fc, r5
    mrs     r6, cpsr
    msr     cpsr_f, #0
    SAVE
    @ Flags set by MSR steer conditional execution.
    .irp f, 0x00000000, 0x10000000, 0x20000000, 0x40000000, 0x80000000, 0x90000000, 0x60000000
    INIT
    msr     cpsr_f, #\f
    mov     r0, #0
    addeq   r0, r0, #1
    addcs   r0, r0, #2
    addmi   r0, r0, #4
    addvs   r0, r0, #8
    addhi   r0, r0, #16
    addge   r0, r0, #32
    addgt   r0, r0, #64
    SAVE
    .endr
    END_TESTS
