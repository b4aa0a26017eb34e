@ Two co-tasks that swap stacks in user mode without any exception, as a
@ co-routine scheduler does: each round task 1 and task 2 count and call
@ co_switch, which saves the caller's registers on its own stack and resumes
@ the other task from its stack. The test sets up task 2's first frame.

    .arch armv5te
    .syntax unified
    .text
    .arm

    .global task1
task1:                                    @ r4 = rounds
    ldr r0, t1_pool
    ldr r1, [r0]
    add r1, r1, #1
    str r1, [r0]
    bl co_switch
    subs r4, r4, #1
    bne task1
    ldr r0, t1_pool_done
    mov r1, #1
    str r1, [r0]
    .global t1_end
t1_end:
    b t1_end
    .global t1_pool, t1_pool_done
t1_pool:      .word t1_count
t1_pool_done: .word done

    .global task2
task2:
    ldr r0, t2_pool
    ldr r1, [r0]
    add r1, r1, #1
    str r1, [r0]
    bl co_switch
    b task2
    .global t2_pool
t2_pool: .word t2_count

    .global co_switch
co_switch:
    push {r4-r11, lr}
    ldr r0, =current
    ldr r1, [r0]
    ldr r2, =saved_sp
    str sp, [r2, r1, lsl #2]
    eor r1, r1, #1
    str r1, [r0]
    ldr sp, [r2, r1, lsl #2]
    pop {r4-r11, lr}
    bx lr
    .ltorg

    .bss
    .balign 4
    .global t1_count, t2_count, done, current, saved_sp
t1_count: .space 4
t2_count: .space 4
done:     .space 4
current:  .space 4
saved_sp: .space 8
