@ Co-tasks that swap stacks in user mode without any exception, as a
@ co-routine scheduler does. First two of them: each round task 1 and task 2
@ count and call co_switch, which saves the caller's registers on its own
@ stack and resumes the other task from its stack. The test sets up task 2's
@ first frame.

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


@ A scheduler of the grid mode's shape. Four 32-byte task records (+0 state:
@ 0 free, 1 created, 2 started; +12 saved stack pointer; +16 entry). A pass
@ pushes the host's r0-r12 and return address on the host stack and switches
@ to each live task in turn; a task's yield pushes its registers on its own
@ stack and switches to the next live task, or pops the host's frame; a
@ created task starts at its entry on an empty stack. The host enters a
@ number of visits: each creates task 0, runs one pass per frame until the
@ task says it is done, and releases it; the task's main sequence waits
@ frames by yielding and, once done, yields for ever.

    .global visits
visits:                                   @ r4 = visits
    bl visit
    subs r4, r4, #1
    bne visits
    ldr r0, =sched_done
    mov r1, #1
    str r1, [r0]
    .global visits_end
visits_end:
    b visits_end

    .global visit
visit:
    push {r4, lr}
    ldr r0, =records
    mov r1, #1
    str r1, [r0]
    ldr r1, =main_seq
    str r1, [r0, #16]
    ldr r1, =task_top
    ldr r1, [r1]
    str r1, [r0, #12]
    ldr r0, =task_done
    mov r1, #0
    str r1, [r0]
visit_frame:
    bl frame
    ldr r0, =task_done
    ldr r0, [r0]
    cmp r0, #0
    beq visit_frame
    ldr r0, =records
    mov r1, #0
    str r1, [r0]
    pop {r4, pc}

    .global frame
frame:
    push {r4, lr}
    ldr r0, =frames
    ldr r1, [r0]
    add r1, r1, #1
    str r1, [r0]
    bl sched_run_pass
    pop {r4, pc}

    .global main_seq
main_seq:
    mov r4, #5
main_seq_loop:
    mov r0, #3
    bl wait_frames
    ldr r0, =seq_steps
    ldr r1, [r0]
    add r1, r1, #1
    str r1, [r0]
    subs r4, r4, #1
    bne main_seq_loop
    ldr r0, =task_done
    mov r1, #1
    str r1, [r0]
main_seq_idle:
    bl sched_yield
    b main_seq_idle

    .global wait_frames
wait_frames:
    push {r4, lr}
    movs r4, r0
    ble wait_done
wait_loop:
    bl sched_yield
    subs r4, r4, #1
    bne wait_loop
wait_done:
    pop {r4, pc}

    .global sched_run_pass
sched_run_pass:
    push {r0-r12, lr}
    ldr r0, =host_sp
    str sp, [r0]
    mov r1, #0
    b sched_scan

    .global sched_yield
sched_yield:
    push {r0-r12, lr}
    ldr r0, =cur_sp
    str sp, [r0]
    ldr r0, =cur_index
    ldr r1, [r0]
    ldr r2, =records
    add r3, r2, r1, lsl #5
    ldr r4, [r3]
    cmp r4, #1
    moveq r4, #2
    streq r4, [r3]
    str sp, [r3, #12]
    ldr r4, =cur_entry
    ldr r4, [r4]
    str r4, [r3, #16]
    add r1, r1, #1
sched_scan:
    ldr r2, =records
    ldr r5, =task_count
    ldr r5, [r5]
sched_next:
    cmp r1, r5
    bge sched_to_host
    add r3, r2, r1, lsl #5
    ldr r4, [r3]
    cmp r4, #1
    cmpne r4, #2
    beq sched_found
    add r1, r1, #1
    b sched_next
sched_to_host:
    ldr r0, =cur_index
    str r1, [r0]
    ldr r0, =host_sp
    ldr sp, [r0]
    pop {r0-r12, pc}
sched_found:
    ldr r0, =cur_index
    str r1, [r0]
    ldr r6, [r3, #12]
    ldr r0, =cur_sp
    str r6, [r0]
    ldr r7, [r3, #16]
    ldr r0, =cur_entry
    str r7, [r0]
    mov sp, r6
    cmp r4, #2
    popeq {r0-r12, pc}
    bx r7
    .ltorg

    .data
    .balign 4
    .global task_count
task_count: .word 4

    .bss
    .balign 4
    .global t1_count, t2_count, done, current, saved_sp
t1_count: .space 4
t2_count: .space 4
done:     .space 4
current:  .space 4
saved_sp: .space 8
    .global records, host_sp, cur_sp, cur_index, cur_entry, task_top, task_done, sched_done, frames, seq_steps
records:    .space 128
host_sp:    .space 4
cur_sp:     .space 4
cur_index:  .space 4
cur_entry:  .space 4
task_top:   .space 4
task_done:  .space 4
sched_done: .space 4
frames:     .space 4
seq_steps:  .space 4
