@ Keep Items on Defeat, placed at 0x01FFD500 and called where the game halves the
@ items kept on defeat: R0 = R0 - R0 / 10, the unsigned tenth taken as the high
@ word of R0 * 0xCCCCCCCD shifted right by 3 (a shift of 35 in all).
@ Only R1 and R12 are used besides R0: the code that calls it had no call there.
        .arm
        .text
        .global _start
_start:
        ldr     r1, tenth
        umull   r12, r1, r0, r1
        sub     r0, r0, r1, lsr #3
        bx      lr
tenth:  .word   0xCCCCCCCD
