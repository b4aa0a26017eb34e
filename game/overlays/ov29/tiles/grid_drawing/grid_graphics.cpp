// The grid's graphics from pack 4, its two scrolling background layers (each
// 3 x 3 display sub-objects that scroll straight or wobble, wrap their offset
// and ramp and pulse their level), and the colour sets of the grid kind.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kLoadRecordPool = 0x02338974, kDescriptorsPool = 0x02338978, kFirstLayerPool = 0x0233897C,
              kSecondLayerPool = 0x02338980, kFirstSpeedsPool = 0x02338984;
constexpr u32 kShownFirstPool = 0x023389BC, kShownSecondPool = 0x023389C0;
constexpr u32 kKindsAPool = 0x02338A3C, kLayerAPool = 0x02338A40, kExtraRecordPool = 0x02338A44,
              kExtraEntryPool = 0x02338A48;
constexpr u32 kKindsBPool = 0x02338AB4, kLayerBPool = 0x02338AB8, kDescriptorsBPool = 0x02338ABC,
              kDescriptorRecordPool = 0x02338AC0;
constexpr u32 kUpdateLayersPool = 0x02338D28, kAngleMaskPool = 0x02338D2C;
constexpr u32 kColourKindTablePool = 0x0233918C, kColourEntryTablePool = 0x023391E8;
constexpr u32 kColourGlyphsPool = 0x023391B8, kColourSwitchesPool = 0x023391BC;

// LayerObject fields.
constexpr u32 kLoKind = 576, kLoLevel = 580, kLoLevelStep = 584, kLoX = 588, kLoY = 592, kLoSpeedX = 596,
              kLoSpeedY = 600, kLoAngleX = 604, kLoAngleY = 608, kLoAngleStepX = 612, kLoAngleStepY = 616,
              kLoRising = 620, kLoShown = 621, kLoRamp = 622;
constexpr u32 kLayerObjectBytes = 628, kSubRowBytes = 192, kSubBytes = 64, kSubGrid = 3;
constexpr u32 kSubX = 0, kSubY = 2, kSubLevel = 47, kSubStep = 128, kSubHiddenFrom = 192;
constexpr u32 kKindWobble = 9, kWobbleScale = 10;
constexpr u32 kWrap = 0x8000, kLevelBase = 0x4000, kLevelTop = 0xC000, kRampStep = 0x400;
constexpr u32 kGraphicsPack = 4, kDescriptors = 3, kDescriptorBytes = 20, kGraphicsHeapKind = 3;
constexpr u32 kExtraKind = 195, kExtraTransferWord = 0xB000, kExtraTransferHalf = 20;
constexpr u32 kKindABytes = 12, kKindBBytes = 8, kDescriptorRecordWord = 1252;
constexpr u32 kColourEntryBytes = 12;

// The resource of pack 4 entry r[1] through the two-word record at SP,
// handed to the transfer routine with (word, half) and finished.
fen::Flow LoadResource(fen::Frame& f, u32* r, u32 entry, u32 heapKind, u32 word, u32 half, u32 nth) {
    FEN_CYCLES(6);
    r[0] = r[fen::SP];
    r[1] = kGraphicsPack;
    r[2] = entry;
    r[3] = heapKind;
    if (nth == 1)
        FEN_CALL_NTH(ResLoadOpen, 1);
    else
        FEN_CALL_NTH(ResLoadOpen, 2);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP] + 4);
    r[1] = word;
    r[2] = half;
    r[3] = 0;
    if (nth == 1)
        FEN_CALL_NTH(ResFn1e0b0, 1);
    else
        FEN_CALL_NTH(ResFn1e0b0, 2);
    r[0] = r[fen::SP];
    if (nth == 1)
        FEN_CALL_NTH(ResFn1e13c, 1);
    else
        FEN_CALL_NTH(ResFn1e13c, 2);
    return fen::Flow::Next;
}

// One of the two offsets after this frame's motion, wrapped into -0x8000..0.
u32 Wrapped(u32 v) {
    if (static_cast<s32>(v) > 0) return v - kWrap;
    if (static_cast<s32>(v) < -static_cast<s32>(kWrap)) return v + kWrap;
    return v;
}

// Object r4: its 3 x 3 sub-objects placed at the offsets and drawn (rows
// from y 192 down keep their places).
fen::Flow PlaceSubObjects(fen::Frame& f, u32* r) {
    for (r[5] = 0; r[5] < kSubGrid; r[5]++) {
        FEN_CYCLES(6);
        const u32 y = fen::Sext16(r[5] * kSubStep + fen::Asr(fen::Ld32(r, r[4] + kLoY), 8));
        for (r[6] = 0; r[6] < kSubGrid; r[6]++) {
            FEN_CYCLES(4);
            if (static_cast<s32>(y) >= static_cast<s32>(kSubHiddenFrom)) continue;
            FEN_CYCLES(10);
            r[0] = r[4] + r[5] * kSubRowBytes + r[6] * kSubBytes;
            fen::St16(r, r[0] + kSubX, fen::Asr(fen::Ld32(r, r[4] + kLoX), 8) + r[6] * kSubStep);
            fen::St16(r, r[0] + kSubY, y);
            fen::St8(r, r[0] + kSubLevel, fen::Asr(fen::Ld32(r, r[4] + kLoLevel), 8));
            FEN_CALL(ObjRecVeneer1f2a0);
        }
    }
    return fen::Flow::Next;
}

// The wobble of one axis: the offset moved by amplitude x sin(angle).
fen::Flow Wobble(fen::Frame& f, u32* r, u32 offset, u32 amplitude, u32 angle, u32 nth) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + angle);
    if (nth == 1)
        FEN_CALL_NTH(Sin4096, 1);
    else
        FEN_CALL_NTH(Sin4096, 2);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld32(r, r[4] + amplitude) * kWobbleScale;
    r[2] = kWobbleScale;
    if (nth == 1)
        FEN_CALL_NTH(Fixed8Mul, 1);
    else
        FEN_CALL_NTH(Fixed8Mul, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + offset, fen::Ld32(r, r[4] + offset) + r[0]);
    return fen::Flow::Next;
}

// The level ramps up by 0x400 a frame while asked to, then pulses between
// 0x4000 and 0xC000 by its step.
void StepLevel(u32* r) {
    u32 level = fen::Ld32(r, r[4] + kLoLevel);
    const u32 step = fen::Ld32(r, r[4] + kLoLevelStep);
    if (fen::Ld8(r, r[4] + kLoRamp) != 0) {
        level += kRampStep;
        if (static_cast<s32>(level) >= static_cast<s32>(kLevelBase)) {
            fen::St8(r, r[4] + kLoRising, 1);
            fen::St8(r, r[4] + kLoRamp, 0);
        }
    } else if (fen::Ld8(r, r[4] + kLoRising) == 0) {
        level -= step;
        if (static_cast<s32>(level) < static_cast<s32>(kLevelBase)) {
            level = kLevelBase;
            fen::St8(r, r[4] + kLoRising, 1);
        }
    } else {
        level += step;
        if (static_cast<s32>(level) > static_cast<s32>(kLevelTop)) {
            level = kLevelTop;
            fen::St8(r, r[4] + kLoRising, 0);
        }
    }
    fen::St32(r, r[4] + kLoLevel, level);
}
} // namespace

// The grid's three graphics resources loaded and the two layers set up,
// the first off with its speeds, the second of kind 0.
FEN_FUNC(GridGraphicsLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    const u32 record = fen::Ld32(r, kLoadRecordPool);
    fen::St32(r, r[fen::SP], fen::Ld32(r, record));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, record + 4));
    for (r[4] = 0; r[4] < kDescriptors; r[4]++) {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, kDescriptorsPool) + r[4] * kDescriptorBytes;
        FEN_DO(LoadResource(f, r, fen::Ld16(r, r[5]), kGraphicsHeapKind, fen::Ld32(r, r[5] + 4),
                            fen::LdS16(r, r[5] + 8), 1));
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kFirstLayerPool);
    r[1] = 0;
    FEN_CALL_NTH(ScrollLayerInit, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSecondLayerPool);
    r[1] = 1;
    FEN_CALL_NTH(ScrollLayerInit, 2);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, kFirstLayerPool);
    r[5] = fen::Ld32(r, kFirstSpeedsPool);
    fen::St8(r, r[4] + kLoKind, 0);
    fen::St32(r, r[4] + kLoSpeedX, fen::Ld32(r, r[5]));
    fen::St32(r, r[4] + kLoSpeedY, fen::Ld32(r, r[5] + 4));
    r[0] = fen::Ld32(r, kSecondLayerPool);
    r[1] = 0;
    FEN_CALL(ScrollLayerSetMode);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when either layer is shown.
FEN_FUNC(LayerObjectsShown) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kShownFirstPool);
    FEN_CALL_NTH(ScrollLayerIsShown, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = fen::Ld32(r, kShownSecondPool);
        FEN_CALL_NTH(ScrollLayerIsShown, 2);
        FEN_CYCLES(2);
    }
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// r0 n: the first layer's kind from its table; kind 195 also loads its
// extra graphics.
FEN_FUNC(LayerObjectASetKind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = fen::Ld8(r, fen::Ld32(r, kKindsAPool) + r[4] * kKindABytes);
    r[0] = fen::Ld32(r, kLayerAPool);
    FEN_CALL(ScrollLayerSetMode);
    FEN_CYCLES(2);
    if (r[4] == kExtraKind) {
        FEN_CYCLES(6);
        const u32 record = fen::Ld32(r, kExtraRecordPool);
        fen::St32(r, r[fen::SP], fen::Ld32(r, record + 8));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, record + 12));
        FEN_DO(LoadResource(f, r, fen::Ld32(r, kExtraEntryPool), 0, kExtraTransferWord, kExtraTransferHalf, 2));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// r0 n: the second layer's kind and descriptor from their tables, every
// sub-object set up by the descriptor.
FEN_FUNC(LayerObjectBSetKind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld8(r, fen::Ld32(r, kKindsBPool) + r[4] * kKindBBytes);
    r[0] = fen::Ld32(r, kLayerBPool);
    FEN_CALL(ScrollLayerSetMode);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, fen::Ld32(r, kDescriptorsBPool) + r[4] * kKindBBytes);
    fen::St32(r, fen::Ld32(r, kDescriptorRecordPool) + kDescriptorRecordWord, r[6]);
    for (r[4] = 0; r[4] < kSubGrid; r[4]++)
        for (r[5] = 0; r[5] < kSubGrid; r[5]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, kLayerBPool) + r[4] * kSubRowBytes + r[5] * kSubBytes;
            r[1] = r[6];
            FEN_CALL(ScrollLayerSpriteInit);
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Each frame, for each layer that is on: shown unless the mode hides the
// layers, its sub-objects placed and drawn, then moved, wrapped and levelled.
FEN_FUNC(LayerObjectsUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    for (r[7] = 0; r[7] < 2; r[7]++) {
        FEN_CYCLES(6);
        r[4] = fen::Ld32(r, kUpdateLayersPool) + r[7] * kLayerObjectBytes;
        if (fen::Ld8(r, r[4] + kLoKind) == 0) continue;
        FEN_CALL(CallWithZero);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kLoShown, 0);
        } else {
            r[0] = r[4];
            r[1] = 1;
            FEN_CALL(ScrollLayerSetShown);
        }
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(ScrollLayerIsShown);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_DO(PlaceSubObjects(f, r));
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[4] + kLoKind) == kKindWobble) {
            FEN_DO(Wobble(f, r, kLoX, kLoSpeedX, kLoAngleX, 1));
            FEN_DO(Wobble(f, r, kLoY, kLoSpeedY, kLoAngleY, 2));
            FEN_CYCLES(10);
            const u32 mask = fen::Ld32(r, kAngleMaskPool);
            fen::St32(r, r[4] + kLoAngleX, fen::Ld32(r, r[4] + kLoAngleX) + fen::Ld32(r, r[4] + kLoAngleStepX));
            fen::St32(r, r[4] + kLoAngleY, fen::Ld32(r, r[4] + kLoAngleY) + fen::Ld32(r, r[4] + kLoAngleStepY));
            fen::St32(r, r[4] + kLoAngleX, fen::Ld32(r, r[4] + kLoAngleX) & mask);
            fen::St32(r, r[4] + kLoAngleY, fen::Ld32(r, r[4] + kLoAngleY) & mask);
        } else {
            fen::St32(r, r[4] + kLoX, fen::Ld32(r, r[4] + kLoX) + fen::Ld32(r, r[4] + kLoSpeedX));
            fen::St32(r, r[4] + kLoY, fen::Ld32(r, r[4] + kLoY) + fen::Ld32(r, r[4] + kLoSpeedY));
        }
        FEN_CYCLES(16);
        fen::St32(r, r[4] + kLoX, Wrapped(fen::Ld32(r, r[4] + kLoX)));
        fen::St32(r, r[4] + kLoY, Wrapped(fen::Ld32(r, r[4] + kLoY)));
        StepLevel(r);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The colour sets of the grid kind's entry on both screens.
FEN_FUNC(GridColourSetApply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    const u32 index = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    r[4] = fen::Ld32(r, fen::Ld32(r, kColourKindTablePool) + index * kColourEntryBytes);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL_NTH(GridLayerLoadPalettes, 1);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL_NTH(GridLayerLoadPalettes, 2);
    FEN_POP_RETURN(kR4);
}

// r0, r1 passed on to the palette rows' load while the overview is loaded and drawn.
FEN_FUNC(GridColourSetApplyIf) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, fen::Ld32(r, kColourGlyphsPool) + 8) == 0 ||
        fen::Ld8(r, fen::Ld32(r, kColourSwitchesPool) + 2) == 0)
        FEN_RETURN_LR();
    FEN_TAIL(GridLayerLoadPalettes);
}

// Word +0 of the grid kind's entry.
FEN_FUNC(GridColourSetEntry) {
    FEN_CYCLES(6);
    const u32 index = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    r[0] = fen::Ld32(r, fen::Ld32(r, kColourEntryTablePool) + index * kColourEntryBytes);
    FEN_RETURN_LR();
}
