// 2D scene ROM, ARM9 side. Engine A (top screen): a 32-pixel red and green
// checkerboard on BG0, a blue band on BG1 alpha-blended half and half over
// it, and a white 16 x 16 sprite above both. Engine B (bottom screen):
// 8-pixel blue and yellow stripes on BG0 under a semi-transparent orange
// 32 x 32 sprite. Every colour channel is a multiple of 4, so the blends are
// exact at 5 and at 6 bits.
#include "../common/hw.h"

#define REG8(a) (*(volatile u8*)(a))
#define VRAM32(a) REG32(a)

#define REG_DISPCNT_B REG32(0x04001000)
#define REG_BG0CNT(e) REG16(0x04000008 + 0x1000 * (e))
#define REG_BG1CNT(e) REG16(0x0400000A + 0x1000 * (e))
#define REG_BLDCNT(e) REG16(0x04000050 + 0x1000 * (e))
#define REG_BLDALPHA(e) REG16(0x04000052 + 0x1000 * (e))
#define REG_VRAMCNT(bank) REG8(0x04000240 + (bank))

#define BG_PALETTE(e) ((volatile u16*)(0x05000000 + 0x400 * (e)))
#define OBJ_PALETTE(e) ((volatile u16*)(0x05000200 + 0x400 * (e)))
#define OAM(e) ((volatile u16*)(0x07000000 + 0x400 * (e)))

#define RGB15(r, g, b) ((r) | (g) << 5 | (b) << 10)

enum {
    kCheckBgVramA,
    kCheckBgVramB,
    kCheckLcdcUnmapped,
    kCheckPalette,
    kCheckOam,
    kCheckVCountAtVBlank,
    kCheckVCountMatch,
};
// Values the host reads: vertical blanks seen.
enum { kValueVBlanks };

static volatile u32 vblanks, vcountAtVBlank, vcountAtMatch;

static void IrqHandler(void) {
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    if (f & IRQ_VBLANK) {
        if (vblanks++ == 0) vcountAtVBlank = REG_VCOUNT;
    }
    if ((f & IRQ_VCOUNT) && !vcountAtMatch) vcountAtMatch = REG_VCOUNT;
}

// Solid 16-colour tiles: tile k is colour index k in all 64 pixels.
static void LoadSolidTiles(u32 base, u32 first, u32 count) {
    for (u32 k = first; k < first + count; k++)
        for (u32 w = 0; w < 8; w++) VRAM32(base + 32 * k + 4 * w) = k * 0x11111111u;
}

static void FillSpriteTiles(u32 base, u32 tiles, u32 index) {
    for (u32 i = 0; i < tiles * 8; i++) VRAM32(base + 4 * i) = index * 0x11111111u;
}

static void HideAllSprites(volatile u16* oam) {
    for (u32 i = 0; i < 128; i++) {
        oam[4 * i] = 1u << 9;
        oam[4 * i + 1] = 0;
        oam[4 * i + 2] = 0;
    }
}

static void SetUpEngineA(void) {
    REG_VRAMCNT(0) = 0x81; // bank A: engine A backgrounds
    REG_VRAMCNT(1) = 0x82; // bank B: engine A sprites
    LoadSolidTiles(0x06000000, 0, 4);
    volatile u16* bg0Map = (volatile u16*)0x0600F800;
    volatile u16* bg1Map = (volatile u16*)0x0600F000;
    for (u32 y = 0; y < 32; y++) {
        for (u32 x = 0; x < 32; x++) {
            bg0Map[y * 32 + x] = ((x / 4 + y / 4) & 1) ? 2 : 1;
            bg1Map[y * 32 + x] = (y >= 8 && y < 16) ? 3 : 0;
        }
    }
    BG_PALETTE(0)[0] = 0;
    BG_PALETTE(0)[1] = RGB15(28, 0, 0);
    BG_PALETTE(0)[2] = RGB15(0, 28, 0);
    BG_PALETTE(0)[3] = RGB15(0, 0, 28);
    OBJ_PALETTE(0)[1] = RGB15(28, 28, 28);

    FillSpriteTiles(0x06400000, 4, 1);
    HideAllSprites(OAM(0));
    OAM(0)[0] = 80;             // y, square, 16 colours
    OAM(0)[1] = 200 | 1u << 14; // x, 16 x 16
    OAM(0)[2] = 0;              // tile 0, priority 0

    REG_BG0CNT(0) = 1 | 31u << 8; // priority 1, map at 62 KiB
    REG_BG1CNT(0) = 0 | 30u << 8; // priority 0, map at 60 KiB
    REG_BLDCNT(0) = 1u << 1 | 1u << 6 | 1u << 8;
    REG_BLDALPHA(0) = 8 | 8u << 8;
    REG_DISPCNT = 1u << 16 | 1u << 12 | 1u << 9 | 1u << 8 | 1u << 4;
}

static void SetUpEngineB(void) {
    REG_VRAMCNT(2) = 0x84; // bank C: engine B backgrounds
    REG_VRAMCNT(3) = 0x84; // bank D: engine B sprites
    LoadSolidTiles(0x06200000, 0, 3);
    volatile u16* map = (volatile u16*)0x0620F800;
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 32; x++) map[y * 32 + x] = (y & 1) ? 2 : 1;
    BG_PALETTE(1)[0] = 0;
    BG_PALETTE(1)[1] = RGB15(0, 0, 20);
    BG_PALETTE(1)[2] = RGB15(20, 20, 0);
    OBJ_PALETTE(1)[1] = RGB15(28, 8, 0);

    FillSpriteTiles(0x06600000, 16, 1);
    HideAllSprites(OAM(1));
    OAM(1)[0] = 50 | 1u << 10;  // y, semi-transparent
    OAM(1)[1] = 100 | 2u << 14; // x, 32 x 32
    OAM(1)[2] = 0;

    REG_BG0CNT(1) = 31u << 8;
    REG_BLDCNT(1) = 1u << 8; // BG0 as the second target of the sprite's blend
    REG_BLDALPHA(1) = 4 | 12u << 8;
    REG_DISPCNT_B = 1u << 16 | 1u << 12 | 1u << 8 | 1u << 4;
}

int main(void) {
    volatile Results* r = RESULTS_ARM9;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_IE = IRQ_VBLANK | IRQ_VCOUNT;
    REG_IF = ~0u;
    // Also an interrupt when the display reaches line 100.
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ | DISPSTAT_VCOUNT_IRQ | 100u << 8;
    REG_IME = 1;
    EnableCpuIrq();

    SetUpEngineA();
    SetUpEngineB();

    // Bank A now answers at the BG address only; its LCDC window is empty.
    Check(r, kCheckBgVramA, VRAM32(0x06000020), 0x11111111);
    Check(r, kCheckBgVramB, VRAM32(0x06200040), 0x22222222);
    Check(r, kCheckLcdcUnmapped, VRAM32(0x06800020), 0);
    Check(r, kCheckPalette, BG_PALETTE(1)[2], RGB15(20, 20, 0));
    Check(r, kCheckOam, OAM(1)[1], 100 | 2u << 14);

    while (vblanks < 3) Halt();
    Check(r, kCheckVCountAtVBlank, vcountAtVBlank, 192);
    Check(r, kCheckVCountMatch, vcountAtMatch, 100);
    r->values[kValueVBlanks] = vblanks;
    ResultsEnd(r);
    for (;;) Halt();
}
