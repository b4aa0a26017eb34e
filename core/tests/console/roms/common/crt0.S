@ Entry of a test program. Like a game's start-up code it gives each mode its
@ own stack and runs in system mode, whatever mode the boot left it in. The
@ image is loaded where it runs, so only .bss needs clearing.
#if defined(ARM9) && defined(DSI)
@ A DSi boot puts the ARM9's DTCM at 0x0E000000.
#define STACK_IRQ 0x0E003F80
#define STACK_SVC 0x0E003FC0
#define STACK_SYS 0x0E002F7C
#elif defined(ARM9)
#define STACK_IRQ 0x03003F80
#define STACK_SVC 0x03003FC0
#define STACK_SYS 0x03002F7C
#else
#define STACK_IRQ 0x0380FF80
#define STACK_SVC 0x0380FFC0
#define STACK_SYS 0x0380FD80
#endif

    .section .text.start, "ax"
    .global _start
    .arm
_start:
    msr     cpsr_c, #0xD2               @ IRQ mode, interrupts off
    ldr     sp, =STACK_IRQ
    msr     cpsr_c, #0xD3               @ supervisor mode
    ldr     sp, =STACK_SVC
    msr     cpsr_c, #0xDF               @ system mode
    ldr     sp, =STACK_SYS

    ldr     r0, =__bss_start
    ldr     r1, =__bss_end
    mov     r2, #0
1:  cmp     r0, r1
    strlo   r2, [r0], #4
    blo     1b
    bl      main
2:  b       2b
    .pool
