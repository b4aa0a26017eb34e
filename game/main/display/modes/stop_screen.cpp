// The display reset on the way to the final stop (card removed, backup
// failed): both engines to a known state with the stop screen's data placed.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
constexpr u32 kGraphicsDmaChannel = 3;
constexpr u32 kStopImageBytes = 0xC000;
} // namespace

// Returns at once; nothing calls it.
FEN_FUNC(GfxStubNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(DispStopReset) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(SysDispOff);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, 0x0200B874);
    fen::St32(r, r[4], fen::Ld32(r, r[4]) & 0xFFFEFFFF);
    r[0] = kGraphicsDmaChannel;
    FEN_CALL(SysDmaStopChannel);

    FEN_CALL(SysVramDisableBg);
    FEN_CALL(SysVramDisableObj);
    FEN_CALL(SysVramDisableBgExtPal);
    FEN_CALL(SysVramDisableObjExtPal);
    FEN_CALL(SysVramDisableTex);
    FEN_CALL(SysVramDisableTexPal);
    FEN_CALL(SysVramDisableSubBg);
    FEN_CALL(SysVramDisableSubObj);
    FEN_CALL(SysVramDisableSubBgExtPal);
    r[0] = fen::Ld32(r, 0x0200B878);
    FEN_CALL(SysVramAddLcdc);

    // All VRAM through the LCDC window, both OAMs with every object at y 192
    // (off screen), both palettes black.
    r[0] = 0, r[1] = 0x06800000, r[2] = 0xA4000;
    FEN_CALL_NTH(SysCpuFillFast32, 1);
    r[0] = 0xC0, r[1] = 0x07000000, r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 2);
    r[0] = 0, r[1] = 0x05000000, r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 3);
    r[0] = 0xC0, r[1] = fen::Ld32(r, 0x0200B87C), r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 4);
    r[0] = 0, r[1] = fen::Ld32(r, 0x0200B880), r[2] = 0x400;
    FEN_CALL_NTH(SysCpuFillFast32, 5);

    // The packed stop image goes through a sound-layer buffer, then is unpacked.
    FEN_CALL(SndClientBlockGet);
    r[4] = r[0];
    r[1] = fen::Ld32(r, 0x0200B884), r[2] = kStopImageBytes;
    FEN_CALL(MemCopy8);
    r[0] = fen::Ld32(r, 0x0200B888), r[1] = kStopImageBytes, r[2] = r[4];
    FEN_CALL(ResUnpackWords);

    r[0] = 2, r[1] = 0, r[2] = 0;
    FEN_CALL(SysDispSetGraphicsMode);
    r[0] = 0;
    FEN_CALL(SysDispSubSetBgMode);
    r[0] = fen::Ld32(r, 0x0200B88C), r[1] = 0;
    FEN_CALL_NTH(SysDispSetMasterBrightness, 1);
    r[0] = fen::Ld32(r, 0x0200B890), r[1] = 0;
    FEN_CALL_NTH(SysDispSetMasterBrightness, 2);
    FEN_CALL(SysDispOn);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, 0x0200B874);
    fen::St32(r, r[4], fen::Ld32(r, r[4]) | 0x10000);
    FEN_POP_RETURN(1u << 4);
}
