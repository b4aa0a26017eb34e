@ A minimal ARM9 exception-vector BIOS for the end-to-end guest: IRQs go to the
@ handler whose address the program stores at 0x027FFFFC, SWIs 3 (delay loop)
@ and 9 (unsigned division) are served in supervisor mode.
    .arm
    .section .text
    .global _start
_start:
    b .                 @ reset
    b .                 @ undefined
    b bios_swi          @ SWI
    b .                 @ prefetch abort
    b .                 @ data abort
    b .                 @ reserved
    b bios_irq          @ IRQ
    b .                 @ FIQ

bios_irq:
    stmfd sp!, {r0-r3, r12, lr}
    ldr r0, =0x027FFFFC
    ldr r0, [r0]
    mov lr, pc
    bx r0
    ldmfd sp!, {r0-r3, r12, lr}
    subs pc, lr, #4

bios_swi:
    stmfd sp!, {r11, r12, lr}
    ldrb r12, [lr, #-2]         @ the comment field, ARM and Thumb alike
    cmp r12, #3
    beq swi_wait
    cmp r12, #9
    beq swi_div
    b swi_done
swi_wait:
    subs r0, r0, #1
    bgt swi_wait
    b swi_done
swi_div:                        @ r0 / r1 -> r0 quotient, r1 remainder (unsigned)
    mov r12, #0
    mov r11, #1
    cmp r1, #0
    beq swi_div_zero
1:  cmp r1, #0x80000000
    cmpcc r1, r0
    movcc r1, r1, lsl #1
    movcc r11, r11, lsl #1
    bcc 1b
2:  cmp r0, r1
    subcs r0, r0, r1
    addcs r12, r12, r11
    movs r11, r11, lsr #1
    movne r1, r1, lsr #1
    bne 2b
    mov r1, r0
    mov r0, r12
    b swi_done
swi_div_zero:
    mov r1, r0
    mov r0, #0
swi_done:
    ldmfd sp!, {r11, r12, lr}
    movs pc, lr
    .ltorg
