@ The built-in DLDI driver patched into homebrew programs. Its media is the
@ homebrew cart itself: command 0xC0 reads one SD sector through the card's
@ data port, 0xC1 writes one. Position-independent; linked at 0xBF800000,
@ the base the patcher relocates from.
    .arm
    .text
    .global _start
_start:
    .word   0xBF8DA5ED              @ signature word
    .ascii  " Vorlek"
    .byte   0
    .byte   1                       @ version
    .byte   10                      @ driver size: 1 KiB
    .byte   0                       @ fix-up flags: none needed
    .byte   0                       @ allocated space (the target's own)
name:
    .ascii  "Tessarin DLDI driver"
    .fill   48 - (. - name), 1, 0
    .word   _start, driver_end      @ data start, end
    .word   0, 0                    @ glue
    .word   0, 0                    @ GOT
    .word   0, 0                    @ BSS
    .ascii  "TESS"                  @ interface type
    .word   0x23                    @ can read, can write, DS slot
    .word   startup, is_inserted, read_sectors, write_sectors, clear_status, shutdown

    .org    0x80
startup:
    mov     r0, #1
    bx      lr
is_inserted:
    mov     r0, #1
    bx      lr

@ transfer (r0 command, r1 sector, r2 buffer): one 512-byte block through the
@ card registers. Keeps r1 and r3; leaves r2 past the block.
    .org    0x90
transfer:
    push    {r3-r7, lr}
    mov     r4, #0x04000000
    add     r4, r4, #0x1A0          @ AUXSPICNT
    mov     r12, #0x8000            @ slot enabled, ROM mode
    strh    r12, [r4]
    strb    r0, [r4, #8]            @ command byte
    mov     r12, r1, lsr #24        @ sector, most significant byte first
    strb    r12, [r4, #9]
    mov     r12, r1, lsr #16
    strb    r12, [r4, #10]
    mov     r12, r1, lsr #8
    strb    r12, [r4, #11]
    strb    r1, [r4, #12]
    mov     r12, #0
    strb    r12, [r4, #13]
    strb    r12, [r4, #14]
    strb    r12, [r4, #15]
    mov     r12, #0xA0000000
    orr     r12, r12, #0x00400000
    tst     r0, #1
    orrne   r12, r12, #0x40000000   @ write direction
    cmp     r2, #0
    orrne   r12, r12, #0x01000000   @ one 512-byte block
    str     r12, [r4, #4]           @ ROMCTRL
    mov     r5, #0x04100000
    add     r5, r5, #0x10           @ data port
    tst     r0, #1
    bne     write_loop
read_loop:
    ldr     r12, [r4, #4]
    tst     r12, #0x80000000
    beq     done
    tst     r12, #0x00800000
    beq     read_loop
    ldr     r6, [r5]
    tst     r2, #3
    streq   r6, [r2], #4
    beq     read_loop
    strb    r6, [r2], #1
    mov     r6, r6, lsr #8
    strb    r6, [r2], #1
    mov     r6, r6, lsr #8
    strb    r6, [r2], #1
    mov     r6, r6, lsr #8
    strb    r6, [r2], #1
    b       read_loop
write_loop:
    ldr     r12, [r4, #4]
    tst     r12, #0x80000000
    beq     done
    tst     r12, #0x00800000
    beq     write_loop
    tst     r2, #3
    ldreq   r6, [r2], #4
    beq     1f
    ldrb    r6, [r2], #1
    ldrb    r7, [r2], #1
    orr     r6, r6, r7, lsl #8
    ldrb    r7, [r2], #1
    orr     r6, r6, r7, lsl #16
    ldrb    r7, [r2], #1
    orr     r6, r6, r7, lsl #24
1:  str     r6, [r5]
    b       write_loop
done:
    pop     {r3-r7, lr}
    bx      lr

@ read_sectors (r0 sector, r1 count, r2 buffer) and write_sectors: one
@ transfer per sector; both return 1.
    .org    0x1AC
read_sectors:
    mov     r3, #0xC0
sectors:
    push    {r4, lr}
    mov     r4, r1
    mov     r1, r0
1:  subs    r4, r4, #1
    bmi     2f
    mov     r0, r3
    bl      transfer
    add     r1, r1, #1
    b       1b
2:  mov     r0, #1
    pop     {r4, lr}
    bx      lr

    .org    0x1E0
write_sectors:
    mov     r3, #0xC1
    b       sectors

    .org    0x214
clear_status:
    mov     r0, #1
    bx      lr
shutdown:
    mov     r0, #1
    bx      lr
driver_end:
