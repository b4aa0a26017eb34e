// The rest of the overlay's base: both display engines' memory cleared, the
// object shadow committed, a pending background upload, the fade and frame
// count steps of task slot 1, the V-blank step, and small forwarders and
// accessors that pass a computed argument on.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// Ov2DisplayClear's words: the banks to map, the second clear, the second object and palette blocks.
constexpr u32 kClearBanksPool = 0x0234F840, kClearSecondPool = 0x0234F844, kClearObjBPool = 0x0234F848,
              kClearPaletteBPool = 0x0234F84C;
// Ov2GfxShadowCommit's shadow variable, Ov2GfxUploadPending's block variable (the Ov2State
// block: the two screens' tile buffers and the first one's pending flag).
constexpr u32 kShadowPool = 0x0234F270, kUploadBlockPool = 0x0234DFC4;
constexpr u32 kUploadBufferA = 1592, kUploadBufferB = 1640, kUploadFlagA = 1660;
// Ov2FadeStep's words: the fade table, the variable of the record that drives blend register A, the two registers.
constexpr u32 kFadeTablePool = 0x0234DAD0, kFadeRecordAPool = 0x0234DAD4, kFadeRegisterAPool = 0x0234DAD8,
              kFadeRegisterBPool = 0x0234DADC;
// Ov2FadeRecord: the step counter and limit, the phase, the active flag.
constexpr u32 kFadeCounter = 4, kFadeLimit = 6, kFadePhase = 8, kFadeActive = 9;
constexpr u32 kFadeLevels = 16, kFadeCountDown = 1, kFadeNegate = 0x10;
// Ov2VBlankStep's interrupt-check base; the forwarders' and accessors' words.
constexpr u32 kIrqCheckBasePool = 0x0234F0BC, kIrqCheckOffset = 0x3FF8, kDispatchTablePool = 0x0234E138,
              kEntryTablePool = 0x0234F320, kForwardCTargetPool = 0x0234F18C, kForwardDTargetPool = 0x0234F17C,
              kForwardEBlockPool = 0x0234F2B8, kForwardETargetPool = 0x0234F2BC;
constexpr u32 kTaskSlotFrames = 1;
} // namespace

// Clears both engines' graphics, object and palette memory at start-up.
FEN_FUNC(Ov2DisplayClear) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kClearBanksPool);
    FEN_CALL(SysVramAddLcdc);
    const struct {
        u32 value, pool, address, bytes;
    } fills[] = {{0, 0, 0x06800000, 0x40000}, {0, kClearSecondPool, 0, 0x24000}, {0x200, 0, 0x07000000, 0x400},
                 {0, 0, 0x05000000, 0x400},   {0x200, kClearObjBPool, 0, 0x400}, {0, kClearPaletteBPool, 0, 0x400}};
    for (u32 i = 0; i < 6; i++) {
        if (i == 2) FEN_CALL(SysVramDisableLcdc);
        FEN_CYCLES(4);
        r[0] = fills[i].value;
        r[1] = fills[i].pool != 0 ? fen::Ld32(r, fills[i].pool) : fills[i].address;
        r[2] = fills[i].bytes;
        switch (i) { // one call site each, in address order
        case 0: FEN_CALL_NTH(SysCpuFillFast32, 1); break;
        case 1: FEN_CALL_NTH(SysCpuFillFast32, 2); break;
        case 2: FEN_CALL_NTH(SysCpuFillFast32, 3); break;
        case 3: FEN_CALL_NTH(SysCpuFillFast32, 4); break;
        case 4: FEN_CALL_NTH(SysCpuFillFast32, 5); break;
        default: FEN_CALL_NTH(SysCpuFillFast32, 6); break;
        }
    }
    FEN_POP_RETURN(kR3);
}

// Commits the 2 KB object shadow: the first half to the main engine, the second to the sub engine.
FEN_FUNC(Ov2GfxShadowCommit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kShadowPool));
    r[0] = r[4];
    r[1] = 0x800;
    FEN_CALL(SysDCacheFlushRange);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0x400;
    FEN_CALL(SysLoadOam);
    r[0] = r[4] + 0x400;
    r[1] = 0;
    r[2] = 0x400;
    FEN_CALL(SysLoadSubOam);
    FEN_POP_RETURN(kR4);
}

// A pending background upload (task callback: r1 the pending flag): the main
// screen's 24 KB tile buffer, or the sub screen's 12 KB one at offset 0x3000.
FEN_FUNC(Ov2GfxUploadPending) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[1];
    if (fen::Ld8(r, r[4]) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kUploadBlockPool));
    if (r[4] == r[1] + kUploadFlagA) {
        r[5] = fen::Ld32(r, r[1] + kUploadBufferA);
        r[0] = r[5];
        r[1] = 0x6000;
        FEN_CALL_NTH(SysDCacheFlushRange, 1);
        r[0] = r[5];
        r[1] = 0;
        r[2] = 0x6000;
        FEN_CALL(SysLoadBg0Char);
    } else {
        r[5] = fen::Ld32(r, r[1] + kUploadBufferB);
        r[0] = r[5];
        r[1] = 0x3000;
        FEN_CALL_NTH(SysDCacheFlushRange, 2);
        r[0] = r[5];
        r[1] = 0x3000;
        r[2] = 0x3000;
        FEN_CALL(SysLoadSubBg0Char);
    }
    fen::St8(r, r[4], 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// One step of a screen fade (task callback: r0 the entry, r1 the record):
// the brightness moves by 16 / limit a step in the phase's direction; at the
// limit the phase's final level is set and the task ends.
FEN_FUNC(Ov2FadeStep) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[4] = r[1];
    r[0] = fen::Ld32(r, kFadeTablePool);
    fen::St32(r, r[fen::SP] + 0, fen::Ld32(r, r[0] + 0));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[0] + 4));
    fen::St16(r, r[4] + kFadeCounter, fen::Ld16(r, r[4] + kFadeCounter) + 1);
    r[0] = fen::Lsl(fen::LdS16(r, r[4] + kFadeCounter), 4);
    r[1] = fen::Ld16(r, r[4] + kFadeLimit);
    FEN_CALL(SysHwDivQuot32);
    FEN_CYCLES(8);
    r[1] = r[0];
    r[2] = fen::Ld8(r, r[fen::SP] + 4 + fen::Ld8(r, r[4] + kFadePhase));
    if (r[2] & kFadeCountDown) r[1] = kFadeLevels - r[1];
    if (r[2] & kFadeNegate) r[1] = 0 - r[1];
    r[5] =
        fen::Ld32(r, r[4] == fen::Ld32(r, fen::Ld32(r, kFadeRecordAPool)) ? kFadeRegisterAPool : kFadeRegisterBPool);
    r[0] = r[5];
    FEN_CALL_NTH(SysBlendChangeBrightness, 1);
    FEN_CYCLES(4);
    fen::Subs(r, fen::LdS16(r, r[4] + kFadeCounter), fen::Ld16(r, r[4] + kFadeLimit));
    if (fen::GE(r)) {
        FEN_CYCLES(6);
        r[0] = r[5];
        r[1] = fen::LdS8(r, r[fen::SP] + fen::Ld8(r, r[4] + kFadePhase));
        FEN_CALL_NTH(SysBlendChangeBrightness, 2);
        fen::St8(r, r[4] + kFadeActive, 0);
        r[0] = kTaskSlotFrames;
        r[1] = r[6];
        FEN_CALL(Ov2TaskRemove);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// One step of a frame count (task callback): at the limit the record goes
// inactive and the task ends.
FEN_FUNC(Ov2FrameCountStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    fen::St16(r, r[1] + kFadeCounter, fen::Ld16(r, r[1] + kFadeCounter) + 1);
    fen::Subs(r, fen::LdS16(r, r[1] + kFadeCounter), fen::Ld16(r, r[1] + kFadeLimit));
    if (fen::GE(r)) {
        FEN_CYCLES(4);
        fen::St8(r, r[1] + kFadeActive, 0);
        r[1] = r[0];
        r[0] = kTaskSlotFrames;
        FEN_CALL(Ov2TaskRemove);
    }
    FEN_POP_RETURN(kR3);
}

// The V-blank step: the frame tasks run, then the interrupt check word gets
// its V-blank bit so that the frame wait returns.
FEN_FUNC(Ov2VBlankStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = kTaskSlotFrames;
    FEN_CALL(Ov2TaskQueueRun);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kIrqCheckBasePool) + kIrqCheckOffset;
    fen::St32(r, r[1], fen::Ld32(r, r[1]) | 1);
    FEN_POP_RETURN(kR3);
}

// The list element dispatch over entry `index` of the dispatch table; the
// other arguments move one place on.
FEN_FUNC(Ov2ListDispatchCall) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::InArg<u16>(r, f, 0));
    r[3] = r[2];
    r[2] = r[1];
    r[1] = fen::Ld32(r, fen::Ld32(r, kDispatchTablePool)) + fen::Lsl(fen::InArg(r, f, 1), 3);
    FEN_CALL(Ov2DrawChar);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// The address of entry (row, column) of the sprite entry table (1024 bytes a row).
FEN_FUNC(Ov2TableEntryAddr) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kEntryTablePool)) + fen::Lsl(r[0], 10) + fen::Lsl(r[1], 3);
    FEN_RETURN_LR();
}

// The list's first node after the head, on to the routine of its word.
FEN_FUNC(Ov2ForwardC) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + 4);
    FEN_JUMP(fen::Ld32(r, kForwardCTargetPool));
}

// The list's tail node, on to the routine of its word.
FEN_FUNC(Ov2ForwardD) {
    FEN_CYCLES(4);
    r[0] += 8;
    FEN_JUMP(fen::Ld32(r, kForwardDTargetPool));
}

// Screen i's ring of single sprite entries (+0x800 + 4i of the entry block),
// on to the routine of its word.
FEN_FUNC(Ov2ForwardE) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kForwardEBlockPool)) + 0x800 + fen::Lsl(r[0], 2));
    FEN_JUMP(fen::Ld32(r, kForwardETargetPool));
}

// The record's byte +12.
FEN_FUNC(Ov2RecordByte12) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + 12);
    FEN_RETURN_LR();
}
