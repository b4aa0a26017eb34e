@ Runs the assembled enhancement routines under qemu-arm's Linux user mode and
@ writes their results to standard output: for each input of the keep_items
@ routine its R0, then for each R9 of the iq_per_level routine the arguments its
@ grid-mode call received and the R5 it returned.
        .arm
        .section .text.entry, "ax"
        .global _start
_start:
        ldr     sp, =stack_top
        ldr     r4, =inputs
        ldr     r8, =outputs
        mov     r6, #input_count
1:      ldr     r0, [r4], #4
        bl      0x01FFD500
        str     r0, [r8], #4
        subs    r6, r6, #1
        bne     1b
        @ iq_per_level with R9 = 0 (the first member) and R9 = 1.
        mov     r9, #0
        bl      iq_case
        mov     r9, #1
        bl      iq_case
        mov     r0, #1
        ldr     r1, =outputs
        sub     r2, r8, r1
        mov     r7, #4          @ write
        svc     #0
        mov     r0, #0
        mov     r7, #1          @ exit
        svc     #0

iq_case:
        push    {lr}
        ldr     r10, =0x12345678
        mov     r5, #41
        mov     r0, #0xEE
        bl      0x01FFD540
        str     r5, [r8], #4
        pop     {pc}

        .section .stub, "ax"
@ Stands in for the grid mode's routine at 0x022FA144: records R0-R2.
        stmia   r8!, {r0-r2}
        mov     r0, #0
        bx      lr

        .section .keep, "ax"
        .incbin "keep_items_itcm.bin"
        .section .iq, "ax"
        .incbin "iq_per_level_itcm.bin"

        .data
        .equ    input_count, 8
inputs: .word   0, 9, 10, 11, 99, 100, 0x7FFFFFFF, 0xFFFFFFFF
outputs:
        .space  64
        .space  256
stack_top:
