// Cartridge ROM, ARM9 side: reads its own ROM through the card registers with
// command 0xB7 (the header and the start of its own program) and the chip ID
// with 0xB8, and takes the transfer-complete interrupt.
#include "../common/hw.h"

#define REG_EXMEMCNT REG16(0x04000204)
#define EXMEMCNT_CARD_ARM7 0x0800
#define REG_AUXSPICNT REG16(0x040001A0)
#define REG_ROMCNT REG32(0x040001A4)
#define REG_CARDCMD(i) (*(volatile u8*)(0x040001A8 + (i)))
#define REG_CARDDATA REG32(0x04100010)
#define IRQ_CARD_DONE (1u << 19)

#define ROMCNT_START (1u << 31)
#define ROMCNT_RELEASE (1u << 29)
#define ROMCNT_WORD_READY (1u << 23)
#define ROMCNT_BLOCK_512 (1u << 24)
#define ROMCNT_BLOCK_4 (7u << 24)
#define AUXSPICNT_ENABLE 0x8000
#define AUXSPICNT_IRQ 0x4000

// The header the boot left in main RAM, and where this program was loaded.
#define HEADER_COPY ((volatile u8*)0x027FFE00)
#define ARM9_LOADED ((volatile u8*)0x02000000)

enum { kCheckHeader, kCheckProgram, kCheckIrqs, kCheckBusyCleared };
enum { kValueChipId, kValueHeaderMismatch, kValueProgramMismatch };

static volatile u32 cardIrqs;

static void IrqHandler(void) {
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    if (f & IRQ_CARD_DONE) cardIrqs++;
}

static void Command(u8 code, u32 address) {
    REG_CARDCMD(0) = code;
    REG_CARDCMD(1) = (u8)(address >> 24);
    REG_CARDCMD(2) = (u8)(address >> 16);
    REG_CARDCMD(3) = (u8)(address >> 8);
    REG_CARDCMD(4) = (u8)address;
    for (int i = 5; i < 8; i++) REG_CARDCMD(i) = 0;
}

// Reads `words` words of the running transfer into `out`.
static void ReadWords(u32* out, u32 words) {
    for (u32 i = 0; i < words; i++) {
        while (!(REG_ROMCNT & ROMCNT_WORD_READY)) {
        }
        out[i] = REG_CARDDATA;
    }
}

static u32 Mismatches(const u32* got, volatile const u8* expected, u32 bytes) {
    u32 bad = 0;
    for (u32 i = 0; i < bytes; i++)
        if ((u8)(got[i / 4] >> (8 * (i % 4))) != expected[i]) bad++;
    return bad;
}

static u32 buffer[128];

int main(void) {
    volatile Results* r = RESULTS_ARM9;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_IE = IRQ_CARD_DONE;
    REG_IF = ~0u;
    REG_IME = 1;
    EnableCpuIrq();
    // The boot leaves the card bus with the ARM7; the game's card library
    // takes it for the ARM9 before reading, as this does.
    REG_EXMEMCNT &= (u16)~EXMEMCNT_CARD_ARM7;
    REG_AUXSPICNT = AUXSPICNT_ENABLE | AUXSPICNT_IRQ;

    Command(0xB7, 0);
    REG_ROMCNT = ROMCNT_START | ROMCNT_RELEASE | ROMCNT_BLOCK_512;
    ReadWords(buffer, 128);
    u32 bad = Mismatches(buffer, HEADER_COPY, 0x170);
    r->values[kValueHeaderMismatch] = bad;
    Check(r, kCheckHeader, bad, 0);

    u32 arm9Offset = *(volatile u32*)(HEADER_COPY + 0x20);
    Command(0xB7, arm9Offset);
    REG_ROMCNT = ROMCNT_START | ROMCNT_RELEASE | ROMCNT_BLOCK_512;
    ReadWords(buffer, 128);
    bad = Mismatches(buffer, ARM9_LOADED, 0x100);
    r->values[kValueProgramMismatch] = bad;
    Check(r, kCheckProgram, bad, 0);

    Command(0xB8, 0);
    REG_ROMCNT = ROMCNT_START | ROMCNT_RELEASE | ROMCNT_BLOCK_4;
    ReadWords(buffer, 1);
    r->values[kValueChipId] = buffer[0];

    for (int wait = 0; wait < 1000 && cardIrqs < 3; wait++) {
    }
    Check(r, kCheckIrqs, cardIrqs, 3);
    Check(r, kCheckBusyCleared, REG_ROMCNT & ROMCNT_START, 0);
    ResultsEnd(r);
    for (;;) Halt();
}
