@ Stand-ins for the game-image code that the kernel's thread switches pass
@ through and that only the ROM has: the BIOS interrupt entry, the library's
@ interrupt handler (it wakes a queue, then continues at the interrupt-return
@ switch), the context load, the context save's resume point, the scheduler's
@ code after its context-save call, and coprocessor save and load routines
@ with nothing to do.

    .arch armv5te
    .syntax unified
    .arm

    .equ CONTEXT_SAVE,       0x02079D08
    .equ WAKEUP_QUEUE,       0x020798D8
    .equ IRQ_SWITCH,         0x020B4A28   @ the switch's load image, translated
    .equ IO_BASE,            0x04000000

    .section .bios, "ax"
    .global bios_vectors
bios_vectors:
    b .                                   @ reset
    b .                                   @ undefined
    b .                                   @ SWI
    b .                                   @ prefetch abort
    b .                                   @ data abort
    b .                                   @ reserved
    b bios_irq
    b .                                   @ FIQ
bios_irq:
    stmfd sp!, {r0-r3, r12, lr}
    mov lr, pc
    ldr pc, bios_handler
    ldmfd sp!, {r0-r3, r12, lr}
    subs pc, lr, #4
    .global bios_handler
bios_handler: .word irq_handler

@ SysThreadReschedule after its context-save call: a resumed thread returns
@ from the scheduler here (r0 = 1), as the game's code does.
    .section .sched, "ax"
    .global sched_save_call, sched_after_save
sched_save_call:
    bl CONTEXT_SAVE
sched_after_save:
    cmp r0, #0
    ldmfdne sp!, {r4-r6, pc}

    .section .context, "ax"
@ 0x02079D4C: where a saved context resumes, r0 = 1 already loaded.
    .global context_resume
context_resume:
    bx lr
@ 0x02079D50: the context save's pool word, the coprocessor save routine.
    .global context_pool_coproc_save
context_pool_coproc_save:
    .word coproc_none
@ 0x02079D54: loads the context at r0 and resumes it by an exception return.
    .global context_load
context_load:
    msr cpsr_c, #0xD3
    ldr r1, [r0]
    msr spsr_fsxc, r1
    ldr sp, [r0, #68]
    ldr lr, [r0, #64]
    add r0, r0, #4
    ldmia r0, {r0-r14}^
    nop
    subs pc, lr, #4

    .text
@ The library's interrupt handler, reduced to one source: acknowledge, wake
@ the queue the test names, continue at the switch with its return address
@ on top of the IRQ stack.
    .global irq_handler
irq_handler:
    stmfd sp!, {lr}
    ldr r3, ih_pool_io
    mov r2, #1
    str r2, [r3, #0x214]
    ldr r0, ih_pool_queue
    ldr r12, ih_pool_wake
    blx r12
    ldr r12, ih_pool_info
    ldrh r1, [r12]
    ldr pc, ih_pool_switch
    .global ih_pool_io, ih_pool_queue, ih_pool_wake, ih_pool_info, ih_pool_switch
ih_pool_io:     .word IO_BASE
ih_pool_queue:  .word 0                   @ planted by the test
ih_pool_wake:   .word WAKEUP_QUEUE
ih_pool_info:   .word 0                   @ planted by the test
ih_pool_switch: .word IRQ_SWITCH

    .global coproc_none
coproc_none:
    bx lr
