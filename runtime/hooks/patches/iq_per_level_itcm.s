@ IQ Grows with Level, placed at 0x01FFD540 and called in place of the level-up
@ ADD R5, R5, #1 of the grid mode's level routine: raises the member's IQ
@ through the grid mode's routine at 0x022FA144 (R0 = member, R1 = 5, R2 = 1
@ for the first member only), then performs the replaced ADD.
        .arm
        .text
        .global _start
_start:
        stmfd   sp!, {lr}
        mov     r0, r10
        mov     r1, #5
        cmp     r9, #0
        moveq   r2, #1
        movne   r2, #0
        bl      0x022FA144
        add     r5, r5, #1
        ldmfd   sp!, {pc}
