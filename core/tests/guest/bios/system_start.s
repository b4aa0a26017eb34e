@ Start-up and privileged probes of the system-mode BIOS test: the ARM7
@ image sits at address 0 of a bare ARM board and these run around it.

    .syntax unified
    .arm

    .global _start
_start:
    ldr     sp, =svc_stack_top          @ SVC mode with IRQs off after reset
    bl      system_main
    cmp     r0, #0
    ldreq   r1, =0x20026                @ application exit: qemu exits with 0
    ldrne   r1, =0x20023                @ run-time error: qemu exits with 1
    mov     r0, #0x18                   @ semihosting exit
    svc     #0x123456
    b       .

@ u32 semihost(u32 op, u32 arg)
    .global semihost
semihost:
    svc     #0x123456
    bx      lr

@ void probe_reset(u32 out[10]): jumps to the reset routine from SVC mode
@ with every register it must clear made dirty, then records: OR of r0-r12,
@ CPSR, SP and LR after the return, then SP, LR, SPSR of SVC and IRQ mode.
    .global probe_reset
probe_reset:
    push    {r4-r11, lr}
    ldr     r1, =probe_out
    str     r0, [r1]
    ldr     r1, =saved_svc_sp
    str     sp, [r1]
    ldr     r2, =0xF000001F
    msr     cpsr_c, #0xD2
    mov     sp, #0x1200
    mov     lr, #0x1300
    msr     spsr_fsxc, r2
    msr     cpsr_c, #0xD3
    msr     spsr_fsxc, r2
    ldr     r0, =0x5A5A5A5A
    mov     r1, r0
    mov     r2, r0
    mov     r3, r0
    mov     r4, r0
    mov     r5, r0
    mov     r6, r0
    mov     r7, r0
    mov     r8, r0
    mov     r9, r0
    mov     r10, r0
    mov     r11, r0
    mov     r12, r0
    ldr     lr, =reset_returned
    ldr     pc, =0x1FD8
    .global reset_returned
reset_returned:
    orr     r0, r0, r1
    orr     r0, r0, r2
    orr     r0, r0, r3
    orr     r0, r0, r4
    orr     r0, r0, r5
    orr     r0, r0, r6
    orr     r0, r0, r7
    orr     r0, r0, r8
    orr     r0, r0, r9
    orr     r0, r0, r10
    orr     r0, r0, r11
    orr     r0, r0, r12
    ldr     r1, =probe_out
    ldr     r1, [r1]
    str     r0, [r1, #0]
    mrs     r2, cpsr
    str     r2, [r1, #4]
    str     sp, [r1, #8]
    str     lr, [r1, #12]
    msr     cpsr_c, #0xD3
    str     sp, [r1, #16]
    str     lr, [r1, #20]
    mrs     r2, spsr
    str     r2, [r1, #24]
    msr     cpsr_c, #0xD2
    str     sp, [r1, #28]
    str     lr, [r1, #32]
    mrs     r2, spsr
    str     r2, [r1, #36]
    msr     cpsr_c, #0xD3
    ldr     r1, =saved_svc_sp
    ldr     sp, [r1]
    pop     {r4-r11, lr}
    bx      lr

@ void probe_call(u32 io[8], u32 entry): calls `entry` (a SWI slot) from
@ system mode with IRQs on, r0-r3 from io, r4 = 0x44444444, r5-r11 a
@ pattern and r12 = entry. io afterwards: r0-r4, r12, CPSR, status (bit 0
@ SP moved, bit 1 one of r5-r11 changed, bit 2 r12 changed).
    .global probe_call
probe_call:
    push    {r4-r11, lr}
    ldr     r2, =probe_out
    str     r0, [r2]
    ldr     r2, =probe_entry
    str     r1, [r2]
    ldr     r2, =saved_svc_sp
    str     sp, [r2]
    msr     cpsr_c, #0x1F
    ldr     sp, =sys_stack_top
    ldm     r0, {r0-r3}
    ldr     r4, =0x44444444
    ldr     r5, =0xA5A50005
    add     r6, r5, #1
    add     r7, r5, #2
    add     r8, r5, #3
    add     r9, r5, #4
    add     r10, r5, #5
    add     r11, r5, #6
    ldr     r12, =probe_entry
    ldr     r12, [r12]
    mov     lr, pc
    bx      r12
    ldr     lr, =probe_out
    ldr     lr, [lr]
    stm     lr, {r0-r4}
    str     r12, [lr, #20]
    mrs     r0, cpsr
    str     r0, [lr, #24]
    ldr     r0, =sys_stack_top
    subs    r0, r0, sp
    movne   r0, #1
    ldr     r1, =0xA5A50005
    cmp     r5, r1
    addeq   r1, r1, #1
    cmpeq   r6, r1
    addeq   r1, r1, #1
    cmpeq   r7, r1
    addeq   r1, r1, #1
    cmpeq   r8, r1
    addeq   r1, r1, #1
    cmpeq   r9, r1
    addeq   r1, r1, #1
    cmpeq   r10, r1
    addeq   r1, r1, #1
    cmpeq   r11, r1
    orrne   r0, r0, #2
    ldr     r1, =probe_entry
    ldr     r1, [r1]
    cmp     r12, r1
    orrne   r0, r0, #4
    str     r0, [lr, #28]
    msr     cpsr_c, #0xD3
    ldr     r1, =saved_svc_sp
    ldr     sp, [r1]
    pop     {r4-r11, lr}
    bx      lr

@ void probe_irq(u32 io[8], u32 *trigger, u32 value): in system mode with
@ IRQs on and r0-r3, r12 set to a pattern, stores value to *trigger, which
@ raises an interrupt; io afterwards as for probe_call (r0-r3 should be
@ the pattern again).
    .global probe_irq
probe_irq:
    push    {r4-r11, lr}
    ldr     r3, =probe_out
    str     r0, [r3]
    ldr     r3, =saved_svc_sp
    str     sp, [r3]
    msr     cpsr_c, #0x1F
    ldr     sp, =sys_stack_top
    mov     r4, r1
    mov     r5, r2
    ldr     r0, =0x10101010
    add     r1, r0, #1
    add     r2, r0, #2
    add     r3, r0, #3
    add     r12, r0, #0xC
    str     r5, [r4]
    mov     r6, #0x1000                 @ a few blocks for the interrupt to arrive
0:  subs    r6, r6, #1
    bne     0b
    ldr     lr, =probe_out
    ldr     lr, [lr]
    stm     lr, {r0-r4}
    str     r12, [lr, #20]
    mrs     r0, cpsr
    str     r0, [lr, #24]
    ldr     r0, =sys_stack_top
    subs    r0, r0, sp
    movne   r0, #1
    str     r0, [lr, #28]
    msr     cpsr_c, #0xD3
    ldr     r1, =saved_svc_sp
    ldr     sp, [r1]
    pop     {r4-r11, lr}
    bx      lr
    .ltorg

    .bss
    .balign 8
probe_out:      .space 4
probe_entry:    .space 4
saved_svc_sp:   .space 4
    .space  0x2000
svc_stack_top:
    .space  0x2000
sys_stack_top:
