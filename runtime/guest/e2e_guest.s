@ End-to-end guest program for the runtime: a mini kernel with three threads
@ switched by context save and exception return from its IRQ handler (reached
@ through the BIOS vector), SWIs, a computed-branch table, calls through a
@ function table, a longjmp that returns two frames out, a Thumb routine, a
@ soft reset back to the program entry, and after it the kit's remaining
@ patterns (kit_patterns). The runtime tests run it once fully
@ interpreted and once with hand-written natives of several routines.
@
@ Threads yield by writing the test console's IRQ trigger register, so every
@ interrupt arrives at the same point of the program in both runs.

    .arch armv5te
    .syntax unified

    .equ IO_BASE,        0x04000000
    .equ IRQ_TRIGGER,    0x04000FF0
    .equ HANDLER_SLOT,   0x027FFFFC
    .equ IRQ_STACK_TOP,  0x023F0000
    .equ SVC_STACK_TOP,  0x023F1000
    .equ THREAD_A_STACK, 0x023F3000
    .equ THREAD_B_STACK, 0x023F5000
    .equ SYS_STACK_TOP,  0x023F8000
    .equ STACK_AREA,     0x023EF800      @ exception stacks, scrubbed at the end
    .equ TCB_SIZE,       72               @ r0-r12, sp, lr, pc, cpsr, done
    .equ TCB_DONE,       68

    .section .text.entry, "ax"
    .arm
    .global _start
_start:                                   @ 0x02000800, also the restart point
    msr cpsr_c, #0xD2
    ldr sp, =IRQ_STACK_TOP
    msr cpsr_c, #0xD3
    ldr sp, =SVC_STACK_TOP
    msr cpsr_c, #0xDF
    ldr sp, =SYS_STACK_TOP
    mov r0, #0
    mov r1, #0
    mov r2, #0
    mov r3, #0
    mov r4, #0
    mov r5, #0
    mov r6, #0
    mov r7, #0
    mov r8, #0
    mov r9, #0
    mov r10, #0
    mov r11, #0
    mov r12, #0
    ldr r0, =boot_count
    ldr r1, [r0]
    cmp r1, #0
    bne 1f
    bl kernel_main                        @ restarts the program, never returns
1:  bl final_phase
    .global halt_forever
halt_forever:
    mcr p15, 0, r0, c7, c0, 4             @ wait for interrupt, with none enabled
    b halt_forever
    .ltorg

    .text
@ Main thread of the first boot: start the kernel, wait for threads A and B,
@ run the longjmp chain, then restart at the program entry.
    .global kernel_main
kernel_main:
    push {r4, lr}
    bl kernel_init
    msr cpsr_c, #0x1F                     @ IRQs on
km_wait:
    bl yield
    ldr r0, km_pool_tcbs
    ldr r1, [r0, #TCB_SIZE + TCB_DONE]
    ldr r2, [r0, #2 * TCB_SIZE + TCB_DONE]
    and r1, r1, r2
    cmp r1, #1
    bne km_wait
    bl catcher
    ldr r0, km_pool_boot
    mov r1, #1
    str r1, [r0]
    ldr r12, km_pool_entry
    bx r12
    .global km_pool_tcbs, km_pool_boot, km_pool_entry
km_pool_tcbs:  .word tcbs
km_pool_boot:  .word boot_count
km_pool_entry: .word 0x02000800

    .global kernel_init
kernel_init:
    push {lr}
    ldr r0, =HANDLER_SLOT
    ldr r1, =irq_handler
    str r1, [r0]
    ldr r0, =tcbs
    mov r1, #0
    mov r2, #(3 * TCB_SIZE / 4)
1:  str r1, [r0], #4
    subs r2, r2, #1
    bne 1b
    ldr r0, =tcbs + TCB_SIZE
    ldr r1, =thread_a
    ldr r2, =THREAD_A_STACK
    bl init_tcb
    ldr r0, =tcbs + 2 * TCB_SIZE
    ldr r1, =thread_b
    ldr r2, =THREAD_B_STACK
    bl init_tcb
    ldr r0, =current_index
    mov r1, #0
    str r1, [r0]
    ldr r0, =IO_BASE
    mov r1, #1
    str r1, [r0, #0x210]                  @ IE: the trigger's interrupt
    str r1, [r0, #0x208]                  @ IME
    pop {pc}
init_tcb:                                  @ r0 tcb, r1 entry, r2 stack
    str r1, [r0, #60]
    str r2, [r0, #52]
    ldr r1, =thread_exit
    str r1, [r0, #56]
    mov r1, #0x1F
    str r1, [r0, #64]
    bx lr
    .ltorg

@ Raise the trigger interrupt: the kernel switches threads in its handler.
    .global yield
yield:
    ldr r0, yield_pool
    mov r1, #1
    str r1, [r0]
    bx lr
    .global yield_pool
yield_pool: .word IRQ_TRIGGER

@ Guest IRQ handler, called by the BIOS with the interrupted r0-r3, r12, lr on
@ the IRQ stack.
    .global irq_handler
irq_handler:
    push {lr}
    ldr r3, irqh_pool_io
    mov r2, #1
    str r2, [r3, #0x214]                  @ acknowledge
    ldr r0, irqh_pool_count
    ldr r1, [r0]
    add r1, r1, #1
    str r1, [r0]
    add r0, sp, #4                        @ the BIOS's frame
    ldr r12, irqh_pool_switch
    blx r12
    pop {pc}
    .global irqh_pool_io, irqh_pool_count, irqh_pool_switch
irqh_pool_io:     .word IO_BASE
irqh_pool_count:  .word irq_count
irqh_pool_switch: .word kernel_switch

@ Round robin over the threads that are not done: saves the interrupted
@ context into its record and rewrites the BIOS frame, SPSR and user registers
@ so that the BIOS's exception return resumes the next thread.
    .global kernel_switch
kernel_switch:                             @ r0 = BIOS frame {r0-r3, r12, lr}
    stmfd sp!, {lr}
    ldr r3, =current_index
    ldr r1, [r3]
    mov r2, r1
1:  add r2, r2, #1
    cmp r2, #3
    moveq r2, #0
    ldr r12, =tcbs
    add r12, r12, r2, lsl #6
    add r12, r12, r2, lsl #3
    ldr lr, [r12, #TCB_DONE]
    cmp lr, #0
    bne 1b
    cmp r2, r1
    ldmfdeq sp!, {pc}
    str r2, [r3]
    ldr r3, =tcbs
    mov lr, r1, lsl #3
    add lr, lr, r1, lsl #6
    add r1, r3, lr                        @ r1 = current record, r12 = next
    add r3, r1, #16
    stmia r3, {r4-r11}
    ldmia r0, {r4-r9}
    stmia r1, {r4-r7}
    str r8, [r1, #48]
    sub r9, r9, #4
    str r9, [r1, #60]
    mrs r4, spsr
    str r4, [r1, #64]
    add r3, r1, #52
    stmia r3, {sp, lr}^
    nop
    add r3, r12, #52
    ldmia r3, {sp, lr}^
    nop
    ldr r4, [r12, #64]
    msr spsr_fsxc, r4
    ldr r4, [r12, #60]
    add r4, r4, #4
    str r4, [r0, #20]
    ldmia r12, {r4-r7}
    stmia r0, {r4-r7}
    ldr r4, [r12, #48]
    str r4, [r0, #16]
    add r3, r12, #16
    ldmia r3, {r4-r11}
    ldmfd sp!, {pc}
    .ltorg

@ Marks the current thread done and yields for ever.
    .global thread_exit
thread_exit:
    ldr r0, te_pool_index
    ldr r0, [r0]
    ldr r1, te_pool_tcbs
    mov r2, #TCB_SIZE
    mla r1, r0, r2, r1
    mov r2, #1
    str r2, [r1, #TCB_DONE]
1:  bl yield
    b 1b
    .global te_pool_index, te_pool_tcbs
te_pool_index: .word current_index
te_pool_tcbs:  .word tcbs

    .global thread_a
thread_a:
    push {r4, lr}
    mov r4, #0
ta_loop:
    mov r0, r4
    bl work_step
    ldr r1, ta_pool
    str r0, [r1, r4, lsl #2]
    add r4, r4, #1
    bl yield
    cmp r4, #6
    blt ta_loop
    pop {r4, lr}
    b thread_exit
    .global ta_pool
ta_pool: .word results_a

    .global thread_b
thread_b:
    push {r4, r5, lr}
    mov r4, #0
tb_loop:
    add r0, r4, #10
    bl work_step
    blx thumb_mix
    ldr r1, tb_pool
    str r0, [r1, r4, lsl #2]
    bl yield
    add r4, r4, #1
    cmp r4, #5
    blt tb_loop
    pop {r4, r5, lr}
    b thread_exit
    .global tb_pool
tb_pool: .word results_b

@ A step of work with a jump table over i & 3.
    .global work_step
work_step:
    push {r4, r5, lr}
    mov r4, r0
    and r0, r4, #3
    ldr pc, [pc, r0, lsl #2]
    nop
    .global ws_table
ws_table:
    .word ws_case0, ws_case1, ws_case2, ws_case3
    .global ws_case0, ws_case1, ws_case2, ws_case3, ws_join
ws_case0:
    mov r5, #17
    b ws_join
ws_case1:
    mov r5, #29
    b ws_join
ws_case2:
    ldr r1, ws_pool_fns
    and r2, r4, #4
    ldr r12, [r1, r2]
    mov r0, r4
    blx r12
    mov r5, r0
    b ws_join
ws_case3:
    mov r0, #20
    svc 0x030000
    mov r5, #5
ws_join:
    mov r0, r4, lsl #8
    add r0, r0, #0x77
    mov r1, #7
    svc 0x090000
    add r0, r0, r5
    add r0, r0, r1, lsl #16
    pop {r4, r5, pc}
    .global ws_pool_fns
ws_pool_fns: .word fn_table

    .global square
square:
    mov r1, r0
    mul r0, r1, r1
    add r0, r0, #1
    bx lr

    .global triple
triple:
    add r0, r0, r0, lsl #1
    bx lr

    .thumb
    .global thumb_mix
    .thumb_func
thumb_mix:
    lsls r1, r0, #1
    adds r0, r0, r1
    adds r0, r0, #1
    bx lr
    .arm

@ setjmp-like: records where the interpreted call below returns and with which
@ SP; the thrower two frames further down jumps straight back here.
    .global catcher
catcher:
    push {r4, lr}
    ldr r4, ca_pool_buf
    adr r0, catch_resume
    str r0, [r4]
    str sp, [r4, #4]
    ldr r12, ca_pool_middle
    blx r12
    .global catch_resume
catch_resume:
    ldr r1, ca_pool_result
    str r0, [r1]
    pop {r4, pc}
    .global ca_pool_buf, ca_pool_middle, ca_pool_result
ca_pool_buf:    .word jmpbuf
ca_pool_middle: .word middle
ca_pool_result: .word unwind_result

    .global middle
middle:
    push {r4, lr}
    mov r4, #0x55
    bl f2
    add r0, r0, r4
    pop {r4, pc}

    .global f2
f2:
    push {lr}
    bl thrower
    add r0, r0, #1
    pop {pc}

    .global thrower
thrower:
    ldr r1, th_pool
    ldr sp, [r1, #4]
    ldr r2, [r1]
    mov r0, #0x42
    bx r2
    .global th_pool
th_pool: .word jmpbuf

@ Sum of r1 words at r0.
    .global sum_words
sum_words:
    mov r2, #0
sw_loop:
    subs r1, r1, #1
    ldrge r3, [r0], #4
    addge r2, r2, r3
    bgt sw_loop
    mov r0, r2
    bx lr

@ r1 rounds of a multiplicative mix of r0.
    .global mix_loop
mix_loop:
    ldr r2, ml_pool
ml_loop:
    mul r3, r0, r2
    add r0, r3, #0x3000
    add r0, r0, #0x39
    eor r0, r0, r0, lsr #7
    subs r1, r1, #1
    bne ml_loop
    bx lr
    .global ml_pool
ml_pool: .word 1103515245

@ r1 calls of call_leaf, each adding the count left to r0 (r1 >= 1).
    .global call_loop
call_loop:
    push {r4, lr}
    mov r4, r1
cl_loop:
    bl call_leaf
    subs r4, r4, #1
    bne cl_loop
    pop {r4, pc}

    .global call_leaf
call_leaf:
    add r0, r0, r4
    bx lr

    .global final_phase
final_phase:
    push {r4, lr}
    bl kit_patterns
    ldr r0, =results_a
    mov r1, #(6 + 5 + 2)
    bl sum_words
    mov r1, #100
    bl mix_loop
    ldr r1, =final_sum
    str r0, [r1]
    ldr r0, =tcbs                         @ scrub what differs by design between runs:
    ldr r1, =STACK_AREA                   @ saved contexts and exception stacks
    mov r2, #0
1:  str r2, [r0], #4
    ldr r3, =tcbs + 3 * TCB_SIZE
    cmp r0, r3
    blt 1b
2:  str r2, [r1], #4
    ldr r3, =SVC_STACK_TOP
    cmp r1, r3
    blt 2b
    msr cpsr_c, #0xD2
    mov lr, #0
    msr spsr_fsxc, #0x10
    msr cpsr_c, #0xD3
    mov lr, #0
    msr spsr_fsxc, #0x10
    msr cpsr_c, #0xDF
    ldr r0, =IO_BASE
    str r2, [r0, #0x208]
    str r2, [r0, #0x210]
    ldr r0, =done_flag
    mov r1, #1
    str r1, [r0]
    pop {r4, pc}
    .ltorg

@ The kit's remaining patterns, each answering into kit_results: stack
@ arguments, a variadic walk, answers in the flags, a 64-bit product, a Thumb
@ routine calling ARM code, a mid-routine entry and a pool word run as code,
@ a veneer that rewrites a register, and a bounded jump table.
    .global kit_patterns
kit_patterns:
    push {r4-r7, lr}
    sub sp, sp, #28                       @ seven outgoing stack words
    mov r4, #0
1:  add r0, r4, #4
    mul r1, r0, r0
    str r1, [sp, r4, lsl #2]
    add r4, r4, #1
    cmp r4, #7
    blt 1b
    ldr r5, kp_pool_results
    bl last_arg
    str r0, [r5]
    mov r0, #10
    mov r1, #3
    mov r2, #5
    ldr r3, kp_pool_odd
    bl sum_va
    str r0, [r5, #4]
    add sp, sp, #28
    mov r6, #0
    mov r0, #5
    mov r1, #1
    mov r2, #7
    mov r3, #1
    bl cmp_pair                           @ 1:5 against 1:7, lower
    adc r6, r6, r6
    addeq r6, r6, #0x100
    add r7, r1, r2                        @ r1-r3 as the comparison left them
    add r7, r7, r3
    mov r0, #9
    mov r1, #9
    bl cmp_words                          @ equal
    adc r6, r6, r6
    addeq r6, r6, #0x200
    addmi r6, r6, #0x400
    mov r0, #2
    mov r2, #2
    mov r1, #3
    mov r3, #1
    bl cmp_pair                           @ 3:2 against 1:2, higher
    adc r6, r6, r6
    addhi r6, r6, #0x800
    str r6, [r5, #8]
    str r7, [r5, #12]
    ldr r0, kp_pool_odd
    mvn r1, #0x0F
    bl mul_shift
    str r0, [r5, #16]
    str r1, [r5, #20]
    mov r0, #150
    blx thumb_clamp
    str r0, [r5, #24]
    ldr r12, kp_pool_mid
    mov r0, #300
    mov r1, #200
    blx r12
    str r0, [r5, #28]
    ldr r12, kp_pool_code
    blx r12
    str r0, [r5, #32]
    bl pool_reader
    str r0, [r5, #36]
    mov r0, #130
    bl clamp_veneer
    str r0, [r5, #40]
    mov r0, #40                           @ last: its callee's stacked LR stays
    mov r1, #50
    mov r2, #20
    bl clamp_add
    str r0, [r5, #44]
    mov r4, #0
2:  mov r0, r4
    bl classify
    add r1, r5, #48
    str r0, [r1, r4, lsl #2]
    add r4, r4, #1
    cmp r4, #4
    blt 2b
    pop {r4-r7, pc}
    .global kp_pool_results, kp_pool_odd, kp_pool_mid, kp_pool_code
kp_pool_results: .word kit_results
kp_pool_odd:     .word 0x80000001
kp_pool_mid:     .word clamp_mid
kp_pool_code:    .word pool_code

@ The seventh stack argument.
    .global last_arg
last_arg:
    ldr r0, [sp, #24]
    bx lr

@ Variadic: r0 words follow. The spill of r0-r3 lands right below the
@ caller's stack words, so the walk runs on from r3 into them.
    .global sum_va
sum_va:
    push {r0-r3}
    push {r4, lr}
    ldr r4, [sp, #8]
    add r1, sp, #12
    mov r0, #0
1:  subs r4, r4, #1
    ldrge r2, [r1], #4
    eorge r0, r2, r0, ror #27
    bgt 1b
    pop {r4, lr}
    add sp, sp, #16
    bx lr

@ r1:r0 against r3:r2, unsigned: the answer is in C and Z.
    .global cmp_pair
cmp_pair:
    cmp r1, r3
    cmpeq r0, r2
    bx lr

@ The same for two words, signed; left to the interpreter.
    .global cmp_words
cmp_words:
    cmp r0, r1
    bx lr

@ Signed 64-bit product of r0 and r1: bits 16-47 in r0, the high word in r1.
    .global mul_shift
mul_shift:
    smull r2, r1, r0, r1
    mov r0, r2, lsr #16
    orr r0, r0, r1, lsl #16
    bx lr

    .thumb
@ r0 clamped to 100 by ARM code, plus one.
    .global thumb_clamp
    .thumb_func
thumb_clamp:
    push {r4, lr}
    movs r1, #100
    bl clamp_mid
    adds r0, r0, #1
    pop {r4, pc}
    .arm

@ r0 + r2 clamped to r1; calls are counted into the top half. Other code
@ enters at clamp_mid, past the addition.
    .global clamp_add, clamp_mid
    .type clamp_mid, %function            @ so that the Thumb BL becomes a BLX
clamp_add:
    add r0, r0, r2
clamp_mid:
    push {r4, lr}
    cmp r0, r1
    movgt r0, r1
    mov r4, r0
    bl count_call
    add r0, r4, r0, lsl #16
    pop {r4, pc}

@ Left to the interpreter: it keeps the return address on the stack, where a
@ wrong one would show.
    .global count_call
count_call:
    push {r4, lr}
    ldr r4, cc_pool
    ldr r0, [r4]
    add r0, r0, #1
    str r0, [r4]
    pop {r4, pc}
    .global cc_pool
cc_pool: .word call_count

@ Veneer: the limit becomes 100, then on into the clamp.
    .global clamp_veneer
clamp_veneer:
    mov r1, #100
    b clamp_mid

@ Reads its pool word, which other code calls as a routine.
    .global pool_reader, pool_code
pool_reader:
    ldr r0, pool_code
    bx lr
pool_code:
    mov r0, #7
    bx lr

@ A jump table bounded at run time: 0-2 pick a case, anything else the default.
    .global classify, cl_0, cl_1, cl_2, cl_default
classify:
    cmp r0, #2
    addls pc, pc, r0, lsl #2
    b cl_default
    b cl_0
    b cl_1
    b cl_2
cl_0:
    mov r0, #0x10
    bx lr
cl_1:
    mov r0, #0x20
    bx lr
cl_2:
    mov r0, #0x30
    bx lr
cl_default:
    mvn r0, #0
    bx lr

    .data
    .global fn_table
fn_table: .word square, triple

    .bss
    .global boot_count, tcbs, current_index, irq_count, results_a, results_b, unwind_result, jmpbuf, final_sum, done_flag
    .global kit_results, call_count
    .balign 4
results_a: .space 6 * 4
results_b: .space 5 * 4
unwind_result: .space 4
irq_count: .space 4
boot_count: .space 4
current_index: .space 4
tcbs: .space 3 * TCB_SIZE
jmpbuf: .space 8
final_sum: .space 4
done_flag: .space 4
kit_results: .space 16 * 4
call_count: .space 4
