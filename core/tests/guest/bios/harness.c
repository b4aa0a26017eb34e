/* Runs BIOS SWI routines on request, as a Linux user-mode ARM program under
 * qemu-arm. Requests come on standard input, results go to standard output,
 * all little-endian u32:
 *   request:  number, r0, r1, r2, r3, pointer mask, input length, output length,
 *             then the input bytes, loaded at the start of the arena;
 *   result:   r0, r1, r2, r3, status, then the output length's bytes of arena.
 * Registers whose bit is set in the pointer mask hold arena offsets. The arena
 * outside the input is filled with 0xA5, so stray writes show. Status bit 0:
 * SP moved, bit 1: r5-r11 changed, bit 2: no routine for that number. */
#include <stdint.h>

typedef uint32_t u32;
typedef uint8_t u8;

typedef void Routine(void);
extern u32 harness_call(u32 regs[4], Routine* routine);
extern Routine* const harness_routines[];
extern const u32 harness_routine_count;

enum { kArenaSize = 1 << 20 };
static u8 arena[kArenaSize] __attribute__((aligned(32)));

static long Syscall3(long number, long a, long b, long c) {
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r7 __asm__("r7") = number;
    __asm__ volatile("svc #0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r7) : "memory");
    return r0;
}

/* 1 when all n bytes arrived, 0 at a clean end of input, -1 otherwise. */
static int ReadAll(void* p, u32 n) {
    u8* b = p;
    u32 got = 0;
    while (got < n) {
        long r = Syscall3(3, 0, (long)(b + got), (long)(n - got));
        if (r <= 0) return got == 0 && r == 0 ? 0 : -1;
        got += (u32)r;
    }
    return 1;
}

static int WriteAll(const void* p, u32 n) {
    const u8* b = p;
    while (n > 0) {
        long r = Syscall3(4, 1, (long)b, (long)n);
        if (r <= 0) return 0;
        b += r;
        n -= (u32)r;
    }
    return 1;
}

int harness_main(void) {
    for (;;) {
        u32 req[8];
        int r = ReadAll(req, sizeof req);
        if (r == 0) return 0;
        if (r < 0) return 2;
        u32 number = req[0], mask = req[5], inLen = req[6], outLen = req[7];
        if (inLen > kArenaSize || outLen > kArenaSize) return 3;
        if (ReadAll(arena, inLen) != 1) return 2;
        u32 end = inLen > outLen ? inLen : outLen;
        for (u32 i = inLen; i < end; ++i) arena[i] = 0xA5;

        u32 res[5];
        for (int i = 0; i < 4; ++i) res[i] = req[1 + i] + ((mask >> i) & 1 ? (u32)(uintptr_t)arena : 0);
        Routine* routine = number < harness_routine_count ? harness_routines[number] : 0;
        res[4] = routine ? harness_call(res, routine) : 4;
        if (!WriteAll(res, sizeof res) || !WriteAll(arena, outLen)) return 2;
    }
}
