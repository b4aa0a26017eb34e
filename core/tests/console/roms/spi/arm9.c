// SPI ROM, ARM9 side: the keypad interrupt in AND mode, which fires only once
// both selected buttons (A and Start) are held.
#include "../common/hw.h"

#define REG_KEYINPUT REG16(0x04000130)
#define REG_KEYCNT REG16(0x04000132)
#define IRQ_KEYPAD (1u << 12)
#define KEY_A 0x001
#define KEY_START 0x008

enum { kCheckOneKeypadIrq, kCheckKeysHeldAtIrq };
// Values the host reads: vertical blanks seen when the keypad interrupt came.
enum { kValueKeypadIrqVBlanks };

static volatile u32 vblanks, keypadIrqs, keysAtIrq, vblanksAtIrq;

static void IrqHandler(void) {
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    if (f & IRQ_VBLANK) vblanks++;
    if ((f & IRQ_KEYPAD) && keypadIrqs++ == 0) {
        keysAtIrq = REG_KEYINPUT;
        vblanksAtIrq = vblanks;
    }
}

int main(void) {
    volatile Results* r = RESULTS_ARM9;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_KEYCNT = 0xC000 | KEY_A | KEY_START;
    REG_IE = IRQ_VBLANK | IRQ_KEYPAD;
    REG_IF = ~0u;
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ;
    REG_IME = 1;
    EnableCpuIrq();

    while (vblanks < 90) Halt();
    Check(r, kCheckOneKeypadIrq, keypadIrqs, 1);
    Check(r, kCheckKeysHeldAtIrq, keysAtIrq & (KEY_A | KEY_START), 0);
    r->values[kValueKeypadIrqVBlanks] = vblanksAtIrq;
    ResultsEnd(r);
    for (;;) Halt();
}
