// The console library's VRAM bank bookkeeping: one 16-bit bank mask per use,
// setters that hand banks to a use and write their VRAMCNT values, and the
// reset and disable families that take a use's banks back.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kDispCntA;
using display::kDispCntB;
using Tessarin::u32;

// The bookkeeping record's address, read through SysVramStateReset's pool
// word: the setters' own pool words for it are not known.
constexpr u32 kUseRecordPool = 0x020763A4;
constexpr u32 kStatePool = 0x020763A8;

constexpr u32 kLcdc = 0, kBg = 2, kObj = 4, kArm7 = 6, kTex = 8, kTexPal = 10, kClearImage = 12, kBgExtPal = 14,
              kObjExtPal = 16, kSubBg = 18, kSubObj = 20, kSubBgExtPal = 22, kSubObjExtPal = 24;
constexpr u32 kBankCount = 9;

constexpr u32 kEnabledLcdc = 0x80;

// VRAMCNT_A..VRAMCNT_I; 0x04000247 (WRAMCNT) lies between G and H.
constexpr u32 VramCnt(u32 bank) { return bank < 7 ? 0x04000240 + bank : 0x04000241 + bank; }

// One accepted bank set of a use and the VRAMCNT values its banks get, in
// ascending bank order, one byte each from the lowest.
struct Accepted {
    u32 mask;
    u32 values;
};

constexpr Accepted kObjSets[] = {{0x01, 0x82}, {0x02, 0x82},   {0x03, 0x8A82}, {0x10, 0x82},   {0x20, 0x82},
                                 {0x40, 0x82}, {0x30, 0x9282}, {0x50, 0x9282}, {0x60, 0x8A82}, {0x70, 0x9A9282}};
constexpr Accepted kBgHighSets[] = {{0x10, 0x81},   {0x20, 0x81},   {0x40, 0x81},    {0x30, 0x9181},
                                    {0x50, 0x9181}, {0x60, 0x8981}, {0x70, 0x999181}};
constexpr Accepted kBgExtPalSets[] = {{0x10, 0x84}, {0x20, 0x84}, {0x40, 0x8C}, {0x60, 0x8C84}};
constexpr Accepted kObjExtPalSets[] = {{0x20, 0x85}, {0x40, 0x85}};
constexpr Accepted kTexPalSets[] = {{0x10, 0x83},   {0x20, 0x83},   {0x40, 0x83},
                                    {0x30, 0x9383}, {0x60, 0x8B83}, {0x70, 0x9B9383}};
constexpr Accepted kClearImageSets[] = {{0x01, 0x9B}, {0x02, 0x9B},   {0x04, 0x9B},
                                        {0x08, 0x9B}, {0x03, 0x9B93}, {0x0C, 0x9B93}};
constexpr Accepted kArm7Sets[] = {{0x04, 0x82}, {0x08, 0x82}, {0x0C, 0x8A82}};
constexpr Accepted kSubBgSets[] = {{0x004, 0x84}, {0x080, 0x81}, {0x180, 0x8181}};
constexpr Accepted kSubObjSets[] = {{0x008, 0x84}, {0x100, 0x82}};
constexpr Accepted kSubBgExtPalSets[] = {{0x080, 0x82}};
constexpr Accepted kSubObjExtPalSets[] = {{0x100, 0x83}};

template <size_t N>
constexpr u32 Lookup(const Accepted (&sets)[N], u32 mask) {
    for (const Accepted& a : sets)
        if (a.mask == mask) return a.values;
    return 0;
}
// Banks A-D in any combination take consecutive 8-aligned offsets from `first`.
constexpr u32 LowBankRun(u32 mask, u32 first) {
    if (mask == 0 || (mask & ~0xFu)) return 0;
    u32 values = 0, shift = 0;
    for (u32 bank = 0; bank < 4; bank++)
        if (mask >> bank & 1) values |= (first + 8 * (shift / 8)) << shift, shift += 8;
    return values;
}

// Writes the accepted values to the VRAMCNT registers of the mask's banks.
void WriteBanks(u32* r, u32 mask, u32 values) {
    for (u32 bank = 0; bank < kBankCount && values; bank++) {
        if (!(mask >> bank & 1)) continue;
        FEN_CYCLES(4);
        fen::St8(r, VramCnt(bank), values & 0xFF);
        values >>= 8;
    }
}

// Step 1 of every setter: the use's old banks go back to LCDC, the new ones leave it.
void TakeFromLcdc(u32* r, u32 record, u32 field, u32 mask) {
    const u32 lcdc = fen::Ld16(r, record + kLcdc);
    fen::St16(r, record + kLcdc, (lcdc | fen::Ld16(r, record + field)) & ~mask);
    fen::St16(r, record + field, mask);
}

// The extended-palette engine bit: on for an accepted set, off for none.
void EngineBit(u32* r, u32 dispcnt, u32 bit, u32 mask, bool accepted) {
    if (accepted)
        fen::St32(r, dispcnt, fen::Ld32(r, dispcnt) | bit);
    else if (mask == 0)
        fen::St32(r, dispcnt, fen::Ld32(r, dispcnt) & ~bit);
}
} // namespace

// The setters share one shape: bookkeeping, the engine bit, the bank values,
// then every bank left in LCDC back to the CPU view.
#define VRAM_SETTER_TAIL()             \
    FEN_CYCLES(4);                     \
    r[0] = fen::Ld16(r, r[4] + kLcdc); \
    FEN_CALL(SysVramMapLcdc);          \
    FEN_POP_RETURN(1u << 4)

// Clears the bank bookkeeping and the graphics state block.
FEN_FUNC(SysVramStateReset) {
    FEN_CYCLES(8);
    const u32 record = fen::Ld32(r, kUseRecordPool);
    for (u32 field = kLcdc; field <= kSubObjExtPal; field += 2) fen::St16(r, record + field, 0);
    const u32 state = fen::Ld32(r, kStatePool);
    fen::St32(r, state + 0, 0);
    fen::St8(r, state + 4, 0);
    fen::St8(r, state + 5, 0);
    fen::St8(r, state + 6, 0);
    fen::St16(r, state + 8, 0);
    FEN_RETURN_LR();
}

// Puts the banks of r0 into the CPU-visible LCDC view.
FEN_FUNC(SysVramMapLcdc) {
    FEN_CYCLES(3);
    for (u32 bank = 0; bank < kBankCount; bank++) {
        FEN_CYCLES(3);
        if (r[0] >> bank & 1) fen::St8(r, fen::Ld32(r, 0x02076440 + 4 * bank), kEnabledLcdc);
    }
    FEN_RETURN_LR();
}

// Main-engine background banks.
FEN_FUNC(SysVramSetBg) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kBg, r[0]);
    u32 values = LowBankRun(r[0], 0x81);
    if (!values) values = Lookup(kBgHighSets, r[0]);
    WriteBanks(r, r[0], values);
    VRAM_SETTER_TAIL();
}

// Main-engine OBJ banks.
FEN_FUNC(SysVramSetObj) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kObj, r[0]);
    WriteBanks(r, r[0], Lookup(kObjSets, r[0]));
    VRAM_SETTER_TAIL();
}

// Main BG extended palettes; the engine's enable bit follows.
FEN_FUNC(SysVramSetBgExtPal) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kBgExtPal, r[0]);
    const u32 values = Lookup(kBgExtPalSets, r[0]);
    EngineBit(r, kDispCntA, 0x40000000, r[0], values != 0);
    WriteBanks(r, r[0], values);
    VRAM_SETTER_TAIL();
}

// Main OBJ extended palettes.
FEN_FUNC(SysVramSetObjExtPal) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kObjExtPal, r[0]);
    const u32 values = Lookup(kObjExtPalSets, r[0]);
    EngineBit(r, kDispCntA, 0x80000000, r[0], values != 0);
    WriteBanks(r, r[0], values);
    VRAM_SETTER_TAIL();
}

// Texture image banks. Any bank set turns 3D texturing on, accepted or not;
// the two acknowledge bits are written as 0 so that no error flag is cleared.
FEN_FUNC(SysVramSetTex) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kTex, r[0]);
    const u32 disp3d = fen::Ld32(r, 0x02076BB0);
    if (r[0] == 0)
        fen::St16(r, disp3d, fen::Ld16(r, disp3d) & fen::Ld32(r, 0x02076BB4));
    else
        fen::St16(r, disp3d, (fen::Ld16(r, disp3d) & ~0x3000u) | 1);
    WriteBanks(r, r[0], LowBankRun(r[0], 0x83));
    VRAM_SETTER_TAIL();
}

// Texture palette banks.
FEN_FUNC(SysVramSetTexPal) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kTexPal, r[0]);
    WriteBanks(r, r[0], Lookup(kTexPalSets, r[0]));
    VRAM_SETTER_TAIL();
}

// The 3D rear-plane image banks; DISP3DCNT bit 14 follows.
FEN_FUNC(SysVramSetClearImage) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kClearImage, r[0]);
    const u32 values = Lookup(kClearImageSets, r[0]);
    const u32 disp3d = fen::Ld32(r, 0x02076DD8);
    if (values)
        fen::St16(r, disp3d, fen::Ld16(r, disp3d) | 0x4000);
    else if (r[0] == 0)
        fen::St16(r, disp3d, fen::Ld16(r, disp3d) & ~0x4000u);
    WriteBanks(r, r[0], values);
    VRAM_SETTER_TAIL();
}

// Banks lent to the ARM7.
FEN_FUNC(SysVramSetArm7) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kArm7, r[0]);
    WriteBanks(r, r[0], Lookup(kArm7Sets, r[0]));
    VRAM_SETTER_TAIL();
}

// Adds banks to the LCDC set and maps them there; no use loses them.
FEN_FUNC(SysVramAddLcdc) {
    FEN_CYCLES(6);
    const u32 record = fen::Ld32(r, kUseRecordPool);
    fen::St16(r, record + kLcdc, fen::Ld16(r, record + kLcdc) | r[0]);
    FEN_JUMP(fen::Ld32(r, 0x02076EAC));
}

// Sub-engine background banks.
FEN_FUNC(SysVramSetSubBg) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kSubBg, r[0]);
    WriteBanks(r, r[0], Lookup(kSubBgSets, r[0]));
    VRAM_SETTER_TAIL();
}

// Sub-engine OBJ banks.
FEN_FUNC(SysVramSetSubObj) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kSubObj, r[0]);
    WriteBanks(r, r[0], Lookup(kSubObjSets, r[0]));
    VRAM_SETTER_TAIL();
}

// Sub BG extended palettes.
FEN_FUNC(SysVramSetSubBgExtPal) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kSubBgExtPal, r[0]);
    const u32 values = Lookup(kSubBgExtPalSets, r[0]);
    EngineBit(r, fen::Ld32(r, 0x02077040), 0x40000000, r[0], values != 0);
    WriteBanks(r, r[0], values);
    VRAM_SETTER_TAIL();
}

// Sub OBJ extended palettes.
FEN_FUNC(SysVramSetSubObjExtPal) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kUseRecordPool);
    TakeFromLcdc(r, r[4], kSubObjExtPal, r[0]);
    const u32 values = Lookup(kSubObjExtPalSets, r[0]);
    EngineBit(r, fen::Ld32(r, 0x020770C0), 0x80000000, r[0], values != 0);
    WriteBanks(r, r[0], values);
    VRAM_SETTER_TAIL();
}

// Takes one use's banks back into the LCDC view; returns them.
FEN_FUNC(SysVramReleaseUse) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    const u32 record = fen::Ld32(r, kUseRecordPool);
    r[4] = fen::Ld16(r, r[0]);
    fen::St16(r, r[0], 0);
    fen::St16(r, record + kLcdc, fen::Ld16(r, record + kLcdc) | r[4]);
    r[0] = r[4];
    FEN_CALL(SysVramMapLcdc);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4);
}

namespace {
inline u32 UseField(u32* r, u32 field) { return fen::Ld32(r, kUseRecordPool) + field; }
inline void ClearEngineBit(u32* r, u32 dispcnt, u32 bit) { fen::St32(r, dispcnt, fen::Ld32(r, dispcnt) & ~bit); }
} // namespace

// The reset family: a use's banks back to LCDC for a CPU copy.
FEN_FUNC(SysVramResetBgExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntA, 0x40000000);
    r[0] = UseField(r, kBgExtPal);
    FEN_TAIL(SysVramReleaseUse);
}
FEN_FUNC(SysVramResetObjExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntA, 0x80000000);
    r[0] = UseField(r, kObjExtPal);
    FEN_TAIL(SysVramReleaseUse);
}
FEN_FUNC(SysVramResetTex) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kTex);
    FEN_TAIL(SysVramReleaseUse);
}
FEN_FUNC(SysVramResetTexPal) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kTexPal);
    FEN_TAIL(SysVramReleaseUse);
}
FEN_FUNC(SysVramResetSubBgExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntB, 0x40000000);
    r[0] = UseField(r, kSubBgExtPal);
    FEN_TAIL(SysVramReleaseUse);
}
FEN_FUNC(SysVramResetSubObjExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntB, 0x80000000);
    r[0] = UseField(r, kSubObjExtPal);
    FEN_TAIL(SysVramReleaseUse);
}

// Switches one use's banks off and unlocks them; nobody holds them afterwards.
FEN_FUNC(SysVramDisableUse) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld16(r, r[0]);
    fen::St16(r, r[0], 0);
    for (u32 bank = 0; bank < kBankCount; bank++) {
        FEN_CYCLES(3);
        if (r[4] >> bank & 1) fen::St8(r, fen::Ld32(r, 0x02077274 + 4 * bank), 0);
    }
    r[0] = r[4] & 0xFFFF;
    r[1] = fen::Ld16(r, fen::Ld32(r, 0x02077298));
    FEN_CALL(SysBankUnlock);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4);
}

// The disable family, one per use.
FEN_FUNC(SysVramDisableBg) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kBg);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableObj) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kObj);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableBgExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntA, 0x40000000);
    r[0] = UseField(r, kBgExtPal);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableObjExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntA, 0x80000000);
    r[0] = UseField(r, kObjExtPal);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableTex) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kTex);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableTexPal) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kTexPal);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableClearImage) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kClearImage);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableArm7) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kArm7);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableLcdc) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kLcdc);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableSubBg) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kSubBg);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableSubObj) {
    FEN_CYCLES(3);
    r[0] = UseField(r, kSubObj);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableSubBgExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntB, 0x40000000);
    r[0] = UseField(r, kSubBgExtPal);
    FEN_TAIL(SysVramDisableUse);
}
FEN_FUNC(SysVramDisableSubObjExtPal) {
    FEN_CYCLES(6);
    ClearEngineBit(r, kDispCntB, 0x80000000);
    r[0] = UseField(r, kSubObjExtPal);
    FEN_TAIL(SysVramDisableUse);
}
