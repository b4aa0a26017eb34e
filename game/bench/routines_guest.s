@ ARM renderings of three translated routines, for the interpreter's side of
@ the native-versus-interpreted benchmark: the same algorithm, instruction for
@ instruction as the translation reads, on the same inputs.
    .syntax unified
    .arm
    .text

@ Length of a byte string (r0): StrLength.
    .global str_length
str_length:
    mvn r2, #0
1:  ldrsb r1, [r0], #1
    add r2, r2, #1
    cmp r1, #0
    bne 1b
    mov r0, r2
    bx lr

@ Signed integer to single, round to nearest even: FloatFromInt.
    .global float_from_int
float_from_int:
    ands r3, r0, #0x80000000
    rsbne r0, r0, #0
    cmp r0, #0
    bxeq lr
    clz r2, r0
    mov r1, r0, lsl r2
    rsb r2, r2, #158
    orr r3, r3, r2, lsl #23
    mov r0, r1, lsl #1
    orr r0, r3, r0, lsr #9
    and r2, r1, #0xFF
    cmp r2, #0x80
    bxlo lr
    tst r2, #0x7F
    addne r0, r0, #1
    bxne lr
    and r2, r0, #1
    add r0, r0, r2
    bx lr

@ Records of an id (r0) in the current array of the game state, used or not:
@ GameRecCountId (50 records of 6 bytes, the id a signed half at +4).
    .global rec_count_id
rec_count_id:
    ldr r2, rc_pool
    ldr r2, [r2]
    ldr r2, [r2, #900]
    mov r3, #0
    mov r1, #0
1:  add r12, r1, r1, lsl #1
    add r12, r2, r12, lsl #1
    ldrsh r12, [r12, #4]
    cmp r12, r0
    addeq r3, r3, #1
    add r1, r1, #1
    cmp r1, #50
    blt 1b
    mov r0, r3
    bx lr
    .global rc_pool
rc_pool: .word 0x02180000
