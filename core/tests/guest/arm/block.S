@ LDM and STM in all four addressing modes, with and without write-back,
@ including the base register stored first in the list. Empty lists and a
@ written-back base that is also loaded are unit tests (qemu rejects or
@ differs there). ARMv4T subset.
#include "harness.inc"
    .text
tests:
    .irp m, ia, ib, da, db
    INIT
    mov     r11, r10
    ldm\m   r11, {r0-r3}
    ldm\m   r11!, {r4-r7, r9}
    SAVE
    INIT
    mov     r11, r10
    stm\m   r11!, {r1-r6}
    stm\m   r11, {r0, r7, r12}
    ldmia   r10, {r0-r7}
    SAVE
    .endr
    @ The base stored as the lowest register: its value before the instruction.
    INIT
    mov     r0, r10
    stmia   r0!, {r0, r1}
    ldmia   r10, {r5, r6}
    SAVE
    INIT
    mov     r1, r10
    stmdb   r1, {r1, r2, r3}
    ldmdb   r10, {r5, r6, r7}
    SAVE
    @ Single registers and the full low set.
    INIT
    mov     r11, r10
    stmia   r11!, {r5}
    ldmda   r11!, {r0}
    stmib   r11, {r0-r9}
    ldmib   r11, {r0-r9}
    SAVE
    @ Stores of PC: the instruction address + 8 (STM) on these cores.
    INIT
    stmia   r10, {r0, pc}
    ldr     r1, [r10, #4]
    sub     r1, r1, pc
    SAVE
    @ Stack forms.
    INIT
    push    {r0-r7, lr}
    mov     r0, #0
    mov     r1, #0
    pop     {r0, r1}
    push    {r5}
    pop     {r2}
    SAVE
    @ Loading PC returns through a pushed address.
    INIT
    adr     r6, 1f
    push    {r5, r6}
    pop     {r1, pc}
    mov     r2, #99
1:  mov     r3, #7
    SAVE
    END_TESTS
