// The scene sprite record: flags with their depth base and attribute
// template, the empty state, set-up with its graphics, depth, clones, release,
// the visibility query, animation starts and the resource loaders; and the
// jump stubs other code reaches sprite routines through.
#include "game/overlays/ov11/display/scene_sprites/sprite_layout.h"

using namespace ov11sprite;

namespace {
// The four attribute templates by flag, and the mask for h0 and h3.
constexpr u32 kTemplate1Pool = 0x022F4948, kTemplate2Pool = 0x022F494C, kTemplate3Pool = 0x022F4950,
              kTemplate4Pool = 0x022F4954, kAttrMaskPool = 0x022F4958;
constexpr u32 kClearTemplatePool = 0x022F4AB4;
constexpr u32 kReleaseResTablePool = 0x022F4C60;
constexpr u32 kHighHalfTargetPool = 0x022F4970;
// Animation words: speeds by bits 8-9.
constexpr u32 kAnimStopMark = 0x400, kAnimOneShot = 0x800, kRecHiddenByAnim = 0x1000, kRecNoSelfStep = 0x10;
constexpr u32 kSpeeds[4] = {0x100, 0x80, 0x200, 0};
constexpr u32 kAnimPlay = 0x800, kAnimStill = 0x300;
// Resource loaders.
constexpr u32 kNamedEntriesPool = 0x022F6EF0, kNamedFormatPool = 0x022F6EF4, kNamedResTablePool = 0x022F6EF8,
              kNumberedFormatPool = 0x022F7050, kNumberedResTablePool = 0x022F7054, kKindResTablePool = 0x022F5C38;
constexpr u32 kNamedEntrySize = 12, kNamedEntryValue = 4, kNameBuffer = 128;
constexpr u32 kResKindA = 14, kResKindB = 15, kResByFileId = 2;
constexpr u32 kDepthStep = 56, kDepthFine = 8;

void CopyAttr(u32* r, u32 sprite, u32 source) {
    for (u32 i = 0; i < 12; i += 2) fen::St16(r, sprite + kSprAttr + i, fen::Ld16(r, source + i));
}
// The no-graphics and idle-effect fields every set-up writes.
void ClearGraphicsAndEffect(u32* r, u32 s) {
    fen::St32(r, s + kSprWorldX, 0);
    fen::St32(r, s + kSprWorldY, 0);
    fen::St32(r, s + kSprPlaced, kNone);
    fen::St8(r, s + kSprRestart, 0);
    fen::St16(r, s + kSprSpeed, 0);
    fen::St16(r, s + kSprStepAcc, 0);
    fen::St16(r, s + kSprFirstUnit, kNone);
    fen::St16(r, s + kSprUnits, 0);
    fen::St16(r, s + kSprFirstSlot, kNone);
    fen::St8(r, s + kSprSlotId, kNone);
    fen::St16(r, s + kSprSlots, 0);
    fen::St16(r, s + kSprFxState, kNone);
    fen::St16(r, s + kSprFxId, 0);
    fen::St8(r, s + kSprFxByte, 0xFF);
    fen::St16(r, s + kSprFxHandle, kNone);
    fen::St8(r, s + kSprFxAnchor, 0xFF);
}
u32 ResKind(u32 flagsWord) { return Less(flagsWord, 0) ? kResKindB : kResKindA; }
} // namespace

// Stores a sprite's flags and derives its depth base, attribute template and blink counter.
FEN_FUNC(SceneSpriteSetFlags) {
    FEN_CYCLES(12);
    r[1] &= 0xFFFF;
    fen::St16(r, r[0] + kSprFlags, r[1]);
    if (!(r[1] & kFlagOwnDepth)) {
        FEN_CYCLES(8);
        r[2] = kDepthStep;
        if (!(r[1] & kFlagNoSecond56)) r[2] += kDepthStep;
        if (r[1] & kFlagDepth56) r[2] += kDepthStep;
        if (r[1] & kFlagDepth8) r[2] += kDepthFine;
        fen::St32(r, r[0] + kSprDepthBase, r[2]);
    }
    FEN_CYCLES(14);
    r[2] = fen::Ld32(r, r[1] & kFlagTemplate1   ? kTemplate1Pool
                        : r[1] & kFlagTemplate2 ? kTemplate2Pool
                        : r[1] & kFlagKindB     ? kTemplate3Pool
                                                : kTemplate4Pool);
    CopyAttr(r, r[0], r[2]);
    r[3] = fen::Ld32(r, kAttrMaskPool);
    fen::St16(r, r[0] + kSprAttr + 0, fen::Ld16(r, r[0] + kSprAttr + 0) & r[3]);
    fen::St16(r, r[0] + kSprAttr + 6, fen::Ld16(r, r[0] + kSprAttr + 6) & r[3]);
    if (r[1] & kFlagShadowBit) fen::St16(r, r[0] + kSprAttr + 6, fen::Ld16(r, r[0] + kSprAttr + 6) | 0x400);
    FEN_CYCLES(4);
    if (r[1] & kFlagBlink) {
        if (fen::Ld16(r, r[0] + kSprBlink) == 0) fen::St16(r, r[0] + kSprBlink, fen::Ld16(r, r[0] + kSprBlinkHidden));
    } else {
        fen::St16(r, r[0] + kSprBlink, 0);
    }
    FEN_RETURN_LR();
}

// Jump stub: the flags word's high half to the flag routine behind it.
FEN_FUNC(SpriteCallHighHalf) {
    FEN_CYCLES(5);
    r[1] = fen::Lsr(r[1], 16);
    r[12] = fen::Ld32(r, kHighHalfTargetPool);
    FEN_JUMP(r[12]);
}

// The depth base of a sprite that keeps its own.
FEN_FUNC(SceneSpriteSetDepth) {
    FEN_CYCLES(5);
    if (fen::Ld16(r, r[0] + kSprFlags) & kFlagOwnDepth) fen::St32(r, r[0] + kSprDepthBase, r[1]);
    FEN_RETURN_LR();
}

// 1 while the sprite has graphics and its object record shows.
FEN_FUNC(SceneSpriteIsVisible) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (Less(fen::LdS16(r, r[0] + kSprFirstUnit), 0)) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] += kSprRec;
    FEN_CALL(ObjRecIsRunning);
    FEN_POP_RETURN(kR3);
}

// The empty sprite: not placed, no graphics, no resource, no effect.
FEN_FUNC(SceneSpriteClear) {
    FEN_CYCLES(30);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St16(r, r[4] + kSprFlags, kFlagNotPlaced);
    fen::St32(r, r[4] + kSprDepthBase, 0);
    CopyAttr(r, r[4], fen::Ld32(r, kClearTemplatePool));
    ClearGraphicsAndEffect(r, r[4]);
    r[0] = r[4] + kSprRec;
    FEN_CALL(AnimObjActivate);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kSprRequest, 0);
    fen::St16(r, r[4] + kSprUnitsWanted, 0);
    fen::St16(r, r[4] + kSprSlotsWanted, 0);
    fen::St16(r, r[4] + kSprRes, 0);
    FEN_POP_RETURN(kR4);
}

// Sets a sprite up from its flags word and resource, and takes its graphics
// when the resource (or the request given) needs units.
FEN_FUNC(SceneSpriteInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = fen::Lsr(r[7], 16);
    FEN_CALL(SceneSpriteSetFlags);
    FEN_CYCLES(24);
    ClearGraphicsAndEffect(r, r[4]);
    fen::St16(r, r[4] + kSprBlink, 0);
    fen::St16(r, r[4] + kSprBlinkShown, 1);
    fen::St16(r, r[4] + kSprBlinkHidden, 1);
    r[8] = r[4] + kSprRec;
    r[0] = r[8];
    FEN_CALL(AnimObjActivate);
    FEN_CYCLES(8);
    fen::St16(r, r[4] + kSprUnitsWanted, 0);
    fen::St16(r, r[4] + kSprSlotsWanted, 0);
    fen::St8(r, r[4] + kSprRequest, (fen::Ld16(r, r[4] + kSprFlags) & kFlagKindB) ? 1 : 0);
    fen::St16(r, r[4] + kSprRes, r[6]);
    if (fen::LdS16(r, r[4] + kSprRes) != 0) {
        FEN_CYCLES(3);
        r[0] = r[8];
        r[1] = r[6];
        FEN_CALL(AnimObjSetSequence);
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL(ObjRecHeaderValue14);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSprUnitsWanted, r[0]);
        r[0] = r[8];
        FEN_CALL(ObjRecResIdForward);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kSprSlotsWanted, r[0]);
    }
    FEN_CYCLES(4);
    if (r[5] != 0 && Less(0, fen::LdS16(r, r[5] + 2))) {
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kSprRequest, fen::Ld16(r, r[5] + 0));
        fen::St16(r, r[4] + kSprUnitsWanted, fen::Ld16(r, r[5] + 2));
        fen::St16(r, r[4] + kSprSlotsWanted, fen::Ld16(r, r[5] + 4));
    }
    FEN_CYCLES(3);
    if (Less(0, fen::LdS16(r, r[4] + kSprUnitsWanted))) {
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kSprRecFlags2, fen::Ld16(r, r[4] + kSprRecFlags2) | kRecNoSelfStep);
        r[0] = r[4];
        r[1] = r[4] + kSprRequest;
        FEN_CALL(SpriteGfxAlloc);
    } else {
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kSprUnitsWanted, kNone);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Releases a sprite's effect object, resource and graphics; a clone only
// returns to the empty state, its source keeps them.
FEN_FUNC(SceneSpriteRelease) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld16(r, r[4] + kSprFlags);
    if ((r[1] & kFlagEffect) && fen::LdS16(r, r[4] + kSprFxId) != 0 && fen::LdS16(r, r[4] + kSprFxHandle) != kNone) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
        FEN_CALL_OVERLAY(Ov10FxRelease);
    }
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[4] + kSprFlags) & kFlagClone) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(SceneSpriteClear);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = r[4] + kSprRec;
    FEN_CALL(ObjRecStop);
    FEN_CYCLES(4);
    r[1] = fen::LdS16(r, r[4] + kSprRes);
    if (r[1] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, kReleaseResTablePool));
        FEN_CALL(ObjRecVeneer1d72c);
        fen::St16(r, r[4] + kSprRes, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SpriteGfxFree);
    FEN_POP_RETURN(kR4);
}

// A copy of a sprite that borrows its graphics and resource, placed anew and without an effect.
FEN_FUNC(SceneSpriteClone) {
    FEN_CYCLES(10);
    r[2] = r[0];
    r[3] = r[1];
    for (u32 block = 0; block < 12; block++) {
        FEN_CYCLES(4);
        u32 words[4];
        for (u32 i = 0; i < 4; i++) words[i] = fen::Ld32(r, r[3] + 16 * block + 4 * i);
        for (u32 i = 0; i < 4; i++) fen::St32(r, r[2] + 16 * block + 4 * i, words[i]);
    }
    FEN_CYCLES(16);
    fen::St32(r, r[2] + 0xC0, fen::Ld32(r, r[3] + 0xC0));
    fen::St16(r, r[0] + kSprFlags, fen::Ld16(r, r[0] + kSprFlags) | kFlagClone);
    fen::St32(r, r[0] + kSprWorldX, 0);
    fen::St32(r, r[0] + kSprWorldY, 0);
    fen::St32(r, r[0] + kSprPlaced, kNone);
    fen::St8(r, r[0] + kSprRestart, 0);
    fen::St16(r, r[0] + kSprSpeed, 0);
    fen::St16(r, r[0] + kSprStepAcc, 0);
    fen::St16(r, r[0] + kSprFxId, 0);
    fen::St8(r, r[0] + kSprFxByte, 0xFF);
    fen::St16(r, r[0] + kSprFxHandle, kNone);
    fen::St8(r, r[0] + kSprFxAnchor, 0xFF);
    FEN_RETURN_LR();
}

// Starts an animation: sequence, speed and one-shot from the animation word,
// with the facing; takes the graphics first when the sprite still lacks them.
FEN_FUNC(Ov11ObjSetAnimation) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 0x10;
    r[4] = r[0];
    r[5] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[1])));
    r[6] = static_cast<u32>(static_cast<s32>(static_cast<s8>(r[2])));
    if (Less(fen::LdS16(r, r[4] + kSprFirstUnit), 0)) {
        FEN_CYCLES(4);
        if (!Less(0, fen::LdS16(r, r[4] + kSprUnitsWanted))) {
            r[fen::SP] += 0x10;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[4];
        r[1] = r[4] + kSprRequest;
        FEN_CALL(SpriteGfxAlloc);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[fen::SP] += 0x10;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(3);
    if (r[5] & kAnimStopMark) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kSprRecFlags, fen::Ld16(r, r[4] + kSprRecFlags) & ~kRecHiddenByAnim);
        r[fen::SP] += 0x10;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(22);
    fen::St8(r, r[4] + kSprRestart, 1);
    fen::St32(r, r[4] + kSprPlaced, kNone);
    fen::St16(r, r[4] + kSprSpeed, kSpeeds[fen::Lsr(r[5], 8) & 3]);
    fen::St16(r, r[4] + kSprStepAcc, 0);
    fen::OutArg(r, 0, fen::Ld8(r, r[4] + kSprSlotId));
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, (r[5] & kAnimOneShot) ? 1 : 0);
    fen::OutArg(r, 3, fen::Ld8(r, r[4] + kSprRequest));
    r[0] = r[4] + kSprRec;
    r[1] = (r[5] & 0xFF) + fen::DivPow2(r[6], 3);
    r[2] = r[6] & 7;
    r[3] = fen::LdS16(r, r[4] + kSprFirstUnit);
    FEN_CALL(ObjRecSetup);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kSprRecFlags2, fen::Ld16(r, r[4] + kSprRecFlags2) | kRecNoSelfStep);
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// The end of every loader (r4 = sprite, r5 = flags word, r2 = resource): the
// set-up, then the first animation when graphics were taken. One copy per
// loader (`Loader` tells them apart) keeps each routine's call sites its own.
template <u32 AnimWord, u32 Loader>
fen::Flow InitAndStart(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = 0;
    r[3] = r[5];
    OV11_HELPER_CALL_NTH(SceneSpriteInit, 1);
    FEN_CYCLES(3);
    if (!Less(fen::LdS16(r, r[4] + kSprFirstUnit), 0)) {
        r[0] = r[4];
        r[1] = AnimWord;
        r[2] = 0;
        OV11_HELPER_CALL_NTH(Ov11ObjSetAnimation, 1);
    }
    return fen::Flow::Next;
}
} // namespace

// Sets a sprite up from a resource file id of its kind and shows sequence 0, stopped.
FEN_FUNC(SceneSpriteLoadKind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = ResKind(r[5]);
    r[0] = r[1];
    FEN_CALL(KindDefHalf16C);
    FEN_CYCLES(6);
    r[2] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kKindResTablePool));
    r[1] = kResByFileId;
    r[3] = r[6];
    fen::OutArg(r, 0, 0);
    FEN_CALL(Res56LoadEx);
    r[2] = r[0];
    FEN_DO(InitAndStart<kAnimStill, 0>(f, r));
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
constexpr u32 kVeneer5c3cPool = 0x022F5C44, kVeneer6efcPool = 0x022F6F04, kVeneer6f08Pool = 0x022F6F10,
              kVeneer6f9cPool = 0x022F6FA4, kVeneer7058Pool = 0x022F7060;
} // namespace

// Jump stub: the kind-1 sprite release.
FEN_FUNC(Ov11Veneer5c3c) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kVeneer5c3cPool);
    FEN_JUMP(r[12]);
}

namespace {
// Loads a resource by a name formatted from `value` into a sprite and starts
// its first animation; the body of the two name loaders.
template <u32 FormatPool, u32 TablePool, bool ZeroIsNone>
fen::Flow LoadNamed(fen::Frame& f, u32* r, u32 value, u32 resKind) {
    FEN_CYCLES(6);
    if (ZeroIsNone && value == 0) {
        r[2] = 0;
    } else {
        FEN_CYCLES(6);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, FormatPool);
        r[2] = value;
        FEN_CALL(StrPrintFormat);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, TablePool));
        r[1] = r[fen::SP];
        r[2] = resKind;
        FEN_CALL(Res56Load);
        r[2] = r[0];
    }
    FEN_DO(InitAndStart<kAnimPlay, FormatPool>(f, r));
    FEN_CYCLES(2);
    r[fen::SP] += kNameBuffer;
    FEN_RETURN(fen::Pop(r, kR4 | kR5 | kR6 | 0x8000u));
}
} // namespace

// Sets a sprite up from the resource named by an entry of the name table.
FEN_FUNC(Ov11LoadResourceFmt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kNameBuffer;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = ResKind(r[5]);
    r[3] = fen::Ld32(r, kNamedEntriesPool) +
           static_cast<u32>(static_cast<s32>(static_cast<s16>(r[1]))) * kNamedEntrySize;
    return LoadNamed<kNamedFormatPool, kNamedResTablePool, true>(f, r, fen::Ld32(r, r[3] + kNamedEntryValue), r[6]);
}

// Jump stub: a sprite's release, for task objects, overlay 14 and the kind-2 slots.
FEN_FUNC(Ov11Veneer6efc) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kVeneer6efcPool);
    FEN_JUMP(r[12]);
}

// Jump stub: a sprite copied from another.
FEN_FUNC(Ov11Veneer6f08) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kVeneer6f08Pool);
    FEN_JUMP(r[12]);
}

// A sprite with its flags and no graphics.
FEN_FUNC(SceneSpriteInitBlank) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[3] = r[2];
    fen::St16(r, r[fen::SP] + 2, kNone);
    fen::St16(r, r[fen::SP] + 4, 1);
    r[1] = r[fen::SP];
    r[2] = 0;
    FEN_CALL(SceneSpriteInit);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Jump stub: the kind-3 sprite release.
FEN_FUNC(Ov11Veneer6f9c) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kVeneer6f9cPool);
    FEN_JUMP(r[12]);
}

// Sets a sprite up from the resource file numbered `number`.
FEN_FUNC(SceneSpriteLoadNumbered) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kNameBuffer;
    r[4] = r[0];
    r[5] = r[2];
    return LoadNamed<kNumberedFormatPool, kNumberedResTablePool, false>(f, r, r[1], kResKindA);
}

// Jump stub for overlay 14.
FEN_FUNC(Ov11Veneer7058) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kVeneer7058Pool);
    FEN_JUMP(r[12]);
}
