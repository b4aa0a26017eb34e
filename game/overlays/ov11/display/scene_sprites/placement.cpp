// Scene sprite placement: the sprite manager's frame with the view origins and
// the actors' display passes; a sprite placed on its screen from its world
// position, clipped, blinking and animated at its own speed; its attached
// overlay-10 effect object, created, commanded, polled and moved with it; its
// shadow.
#include "game/overlays/ov11/display/scene_sprites/sprite_layout.h"

using namespace ov11sprite;

namespace {
constexpr u32 kOriginTablePool = 0x022F52E0, kFrameBlockPool = 0x022F52E4;
constexpr u32 kFrameBlockA = 0x2C, kFrameBlockB = 0x30;
// SceneSpritePlace's pool: effect record word and template, view origin x and y, frame counter.
constexpr u32 kFxRecordWordPool = 0x022F58F0, kFxTemplatePool = 0x022F58F4, kPlaceOriginXPool = 0x022F58F8,
              kPlaceOriginYPool = 0x022F58FC, kPlaceCounterPool = 0x022F5900;
constexpr u32 kEffectOriginYPool = 0x022F5A6C;
constexpr u32 kShadowOriginXPool = 0x022F5B64, kShadowOriginYPool = 0x022F5B68, kShadowTemplatesPool = 0x022F5B6C;
// Screen limits in pixels, and where a parked sprite goes.
constexpr s32 kLeft = -64, kRight = 320, kTop = -16, kBottom = 240;
constexpr u32 kParkX = 0x240, kParkY = 0x130;
constexpr u32 kRecUsesParams = 0x20;
constexpr u32 kStepUnit = 0x100;
// Effect command states.
constexpr u32 kFxCreate = 0, kFxStop = 1, kFxCommand2 = 2, kFxCommand3 = 3;
// The 44-byte effect parameter record.
constexpr u32 kFxRecSize = 44, kFxRecId = 0x00, kFxRecX = 0x0C, kFxRecY = 0x0E, kFxRecWord = 0x18, kFxRecAttr = 0x1C,
              kFxRecAttrLast = 0x26;
constexpr u32 kFxAttrBits = 0x1C0;

u32 ScreenOf(u32 flags) { return (flags & kFlagKindB) ? 8 : 0; }
} // namespace

// Per frame: both screens' view origins, the actors' display passes, then overlay 10's frame step.
FEN_FUNC(SpriteMgrFrame) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, kOriginTablePool) + fen::Lsl(r[4], 3);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(Ov11Record84Pos);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            fen::St32(r, r[5], 0);
            fen::St32(r, r[5] + 4, 0);
        }
    }
    FEN_CYCLES(2);
    FEN_CALL(EntityKind1DisplaySync);
    FEN_CYCLES(1);
    FEN_CALL(EntityKind2DisplaySync);
    FEN_CYCLES(1);
    FEN_CALL(EntityKind3DisplaySync);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kFrameBlockPool);
    fen::St16(r, r[fen::SP] + 0, fen::Ld32(r, r[1] + kFrameBlockA));
    fen::St16(r, r[fen::SP] + 2, fen::Ld32(r, r[1] + kFrameBlockB));
    r[0] = r[fen::SP];
    FEN_CALL_OVERLAY(Ov10Fn2bf7e0);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// The queued effect command, carried out at placement (r4 = sprite).
fen::Flow EffectStep(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[4] + kSprFxId) == 0) {
        fen::St16(r, r[4] + kSprFxState, kNone);
        return fen::Flow::Next;
    }
    const u32 state = fen::LdS16(r, r[4] + kSprFxState);
    if (state == kFxStop) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, r[4] + kSprFxHandle) != kNone) {
            r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
            SPRITE_HELPER_CALL_OVERLAY(Ov10FxRelease);
            fen::St16(r, r[4] + kSprFxHandle, kNone);
        }
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSprFxState, kNone);
        fen::St16(r, r[4] + kSprFxId, 0);
        return fen::Flow::Next;
    }
    if (state == kFxCreate) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, r[4] + kSprFxHandle) != kNone) {
            fen::St16(r, r[4] + kSprFxState, kNone);
            return fen::Flow::Next;
        }
        r[fen::SP] -= kFxRecSize + 4;
        r[0] = r[fen::SP];
        SPRITE_HELPER_CALL_OVERLAY(Ov10RecordInit44);
        FEN_CYCLES(24);
        r[0] = r[fen::SP];
        fen::St32(r, r[0] + kFxRecId, fen::LdS16(r, r[4] + kSprFxId));
        fen::St32(r, r[0] + 0x04, 0);
        fen::St32(r, r[0] + 0x08, 0);
        fen::St16(r, r[0] + kFxRecX, fen::DivPow2(fen::Ld32(r, r[4] + kSprWorldX), 8));
        fen::St16(r, r[0] + kFxRecY, fen::DivPow2(fen::Ld32(r, r[4] + kSprWorldY), 8));
        fen::St16(r, r[0] + 0x10, 0);
        fen::St16(r, r[0] + 0x12, 0);
        fen::St8(r, r[0] + 0x14, 0xFF);
        fen::St32(r, r[0] + kFxRecWord, fen::Ld32(r, kFxRecordWordPool));
        r[1] = fen::Ld32(r, kFxTemplatePool);
        for (u32 i = 0; i < 12; i += 2) fen::St16(r, r[0] + kFxRecAttr + i, fen::Ld16(r, r[1] + i));
        fen::St16(r, r[0] + kFxRecAttrLast, fen::Ld16(r, r[0] + kFxRecAttrLast) | kFxAttrBits);
        r[1] = ScreenOf(fen::Ld16(r, r[4] + kSprFlags)) ? 1 : 0;
        SPRITE_HELPER_CALL_OVERLAY(Ov10RecordFromTable28Raw);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSprFxHandle, r[0]);
        r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
        SPRITE_HELPER_CALL_OVERLAY(Ov10Fn2bf35c);
        FEN_CYCLES(3);
        r[fen::SP] += kFxRecSize + 4;
        fen::St16(r, r[4] + kSprFxState, kNone);
        return fen::Flow::Next;
    }
    // Any other state polls the object; a live one takes commands 2 and 3.
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
    SPRITE_HELPER_CALL_OVERLAY(Ov10Fn2bf964);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        fen::St16(r, r[4] + kSprFxHandle, kNone);
        fen::St16(r, r[4] + kSprFxId, 0);
        return fen::Flow::Next;
    }
    if (state == kFxCommand2) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
        SPRITE_HELPER_CALL_OVERLAY(Ov10Fn2bf394);
    } else if (state == kFxCommand3) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
        SPRITE_HELPER_CALL_OVERLAY(Ov10Fn2bf444);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
            SPRITE_HELPER_CALL_OVERLAY(Ov10FxHalt);
        }
    }
    FEN_CYCLES(2);
    fen::St16(r, r[4] + kSprFxState, kNone);
    return fen::Flow::Next;
}

// The end of every placement that reaches the object record (r4 = sprite):
// the override's attributes, one tick, the restart byte consumed.
fen::Flow RecordTail(fen::Frame& f, u32* r, u32 flags) {
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kSprRecFlags2, fen::Ld16(r, r[4] + kSprRecFlags2) | kRecUsesParams);
    r[0] = r[4] + kSprRec;
    r[1] = r[4] + kSprAttr;
    OV11_HELPER_CALL_NTH(ObjRecSetParams6, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kSprRec;
    OV11_HELPER_CALL_NTH(ObjRecTick, 1);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSprRestart, 0);
    if (flags & kFlagClone) {
        r[0] = r[4] + kSprRec;
        OV11_HELPER_CALL_NTH(AnimObjSetBit15, 1);
    }
    return fen::Flow::Next;
}

fen::Flow Park(fen::Frame& f, u32* r, u32 flags) {
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kSprRecX, kParkX);
    fen::St16(r, r[4] + kSprRecY, kParkY);
    fen::St16(r, r[4] + kSprRecDepth, 0);
    return RecordTail(f, r, flags);
}
} // namespace

// Places a sprite from its world position: screen position and depth, or
// parked when off the screen or blinked out. Returns 1 when drawn; `out`
// gets the screen position before the height is taken off.
FEN_FUNC(SceneSpritePlace) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, r[4] + kSprWorldX, fen::Ld32(r, r[6]));
    fen::St32(r, r[4] + kSprWorldY, fen::Ld32(r, r[6] + 4));
    fen::St32(r, r[4] + kSprPlaced, 0);
    r[9] = fen::Ld16(r, r[4] + kSprFlags);
    if (r[9] & kFlagEffect) {
        FEN_DO(EffectStep(f, r));
    }
    FEN_CYCLES(5);
    if (Less(fen::LdS16(r, r[4] + kSprFirstUnit), 0) || (r[9] & kFlagNotPlaced)) {
        r[0] = 0;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(10);
    r[8] = fen::DivPow2(fen::Ld32(r, r[6]), 8);     // x
    r[6] = fen::DivPow2(fen::Ld32(r, r[6] + 4), 8); // y
    if (!(r[9] & kFlagScreenPos)) {
        FEN_CYCLES(6);
        const u32 screen = ScreenOf(r[9]);
        r[8] -= fen::Ld32(r, fen::Ld32(r, kPlaceOriginXPool) + screen);
        r[6] -= fen::Ld32(r, fen::Ld32(r, kPlaceOriginYPool) + screen);
    }
    FEN_CYCLES(6);
    r[7] = r[6] - fen::DivPow2(r[7], 8); // draw y
    if (!(r[9] & kFlagNoClip)) {
        FEN_CYCLES(12);
        const s32 x = static_cast<s32>(r[8]), y = static_cast<s32>(r[6]), dy = static_cast<s32>(r[7]);
        if (x < kLeft || x >= kRight || y < kTop || y >= kBottom || dy < kTop || dy >= kBottom) {
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[4] + kSprRestart) != 0) {
                r[0] = r[4];
                r[1] = 1;
                FEN_CALL_NTH(SceneSpriteAdvance, 1);
                FEN_DO(Park(f, r, r[9]));
            }
            r[0] = 0;
            FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }
    if (r[9] & kFlagBlink) {
        FEN_CYCLES(8);
        bool hidden;
        const u32 hiddenPeriod = fen::LdS16(r, r[4] + kSprBlinkHidden);
        u32 c = fen::LdS16(r, r[4] + kSprBlink);
        if (hiddenPeriod == 0) {
            hidden = (fen::Ld32(r, fen::Ld32(r, kPlaceCounterPool)) & 1) != 0;
        } else if (Less(0, c)) {
            hidden = false;
            c--;
            if (!Less(0, c)) c = 0u - hiddenPeriod;
            fen::St16(r, r[4] + kSprBlink, c);
        } else {
            hidden = true;
            c++;
            if (!Less(c, 0)) c = fen::LdS16(r, r[4] + kSprBlinkShown);
            fen::St16(r, r[4] + kSprBlink, c);
        }
        if (hidden) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL_NTH(SceneSpriteAdvance, 2);
            FEN_DO(Park(f, r, r[9]));
            r[0] = 0;
            FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld8(r, r[4] + kSprRestart);
    FEN_CALL_NTH(SceneSpriteAdvance, 3);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[4] + kSprDepthBase);
    if (!(r[9] & kFlagOwnDepth)) {
        r[0] += r[6];
        r[0] = Less(r[0], 0) ? 2 : r[0] + 2;
    }
    fen::St16(r, r[4] + kSprRecX, r[8]);
    fen::St16(r, r[4] + kSprRecY, r[7]);
    fen::St16(r, r[4] + kSprRecDepth, r[0]);
    FEN_DO(RecordTail(f, r, r[9]));
    FEN_CYCLES(4);
    if (r[5] != 0) {
        fen::St32(r, r[5], r[8]);
        fen::St32(r, r[5] + 4, r[6]);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Steps a sprite's animation at its speed, or restarts it.
FEN_FUNC(SceneSpriteAdvance) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] != 0) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kSprStepAcc, 0);
        r[0] = r[4] + kSprRec;
        r[1] = 0;
        FEN_CALL_NTH(ObjRecSubUpdate, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kSprStepAcc, fen::Ld16(r, r[4] + kSprStepAcc) + fen::Ld16(r, r[4] + kSprSpeed));
    while (!Less(fen::LdS16(r, r[4] + kSprStepAcc), kStepUnit)) {
        FEN_CYCLES(6);
        r[1] = fen::LdS16(r, r[4] + kSprStepAcc) - kStepUnit;
        fen::St16(r, r[4] + kSprStepAcc, r[1]);
        r[0] = r[4] + kSprRec;
        FEN_CALL_NTH(ObjRecSubUpdate, 2);
    }
    FEN_POP_RETURN(kR4);
}

// Moves the sprite's effect object with it (depth 4 above the sprite's);
// `offset`, when given, shifts it from the position. 0 without an effect object.
FEN_FUNC(SpriteEffectPlace) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[12] = fen::Ld16(r, r[4] + kSprFlags);
    if (!(r[12] & kFlagEffect) || fen::LdS16(r, r[4] + kSprFxHandle) == kNone) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(16);
    u32 x = fen::DivPow2(fen::Ld32(r, r[1]), 8);
    u32 y = fen::DivPow2(fen::Ld32(r, r[1] + 4), 8);
    r[0] = fen::Ld32(r, r[4] + kSprDepthBase);
    if (r[12] & kFlagOwnDepth) {
        r[0] += 4;
    } else {
        r[0] += y - fen::Ld32(r, fen::Ld32(r, kEffectOriginYPool) + ScreenOf(r[12]));
        r[0] = Less(r[0], 0) ? 4 : r[0] + 4;
    }
    y -= fen::DivPow2(r[3], 8);
    if (r[2] != 0) {
        x += fen::Ld32(r, r[2]);
        y += fen::Ld32(r, r[2] + 4);
    }
    r[fen::SP] -= 8;
    fen::St16(r, r[fen::SP] + 8, x);
    fen::St16(r, r[fen::SP] + 10, y);
    r[3] = r[0];
    r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
    r[1] = r[fen::SP] + 8;
    r[2] = 0;
    fen::OutArg(r, 0, r[4]);
    FEN_CALL_OVERLAY(Ov10EffectMove);
    FEN_CYCLES(3);
    r[fen::SP] += 16;
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Draws the sprite's shadow with the template of its flags; 0 without the shadow flag.
FEN_FUNC(SpriteShadowDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 0x10;
    r[4] = r[0];
    r[12] = fen::Ld16(r, r[4] + kSprFlags);
    if (!(r[12] & kFlagShadow)) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += 0x10;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(20);
    u32 x = fen::DivPow2(fen::Ld32(r, r[1]), 8);
    u32 y = fen::DivPow2(fen::Ld32(r, r[1] + 4), 8);
    if (!(r[12] & kFlagScreenPos)) {
        x -= fen::Ld32(r, fen::Ld32(r, kShadowOriginXPool) + ScreenOf(r[12]));
        y -= fen::Ld32(r, fen::Ld32(r, kShadowOriginYPool) + ScreenOf(r[12]));
    }
    fen::St16(r, r[fen::SP] + 8, x);
    fen::St16(r, r[fen::SP] + 10, y);
    r[3] = fen::Ld32(r, kShadowTemplatesPool);
    r[3] = fen::Ld32(r, r[3] + ((r[12] & kFlagTemplate1)   ? 4
                                : (r[12] & kFlagTemplate2) ? 8
                                : (r[12] & kFlagKindB)     ? 0x10
                                                           : 0xC));
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::Lsr(r[12], 6) & 1);
    r[0] = r[2];
    r[1] = r[fen::SP] + 8;
    r[2] = r[4] + kSprRec;
    r[3] = 1;
    FEN_CALL(KindSpriteQueue);
    FEN_CYCLES(2);
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4);
}

// Places a sprite, moves its effect object to the anchor of its current
// frame, and draws its shadow. 0 when the sprite is not drawn.
FEN_FUNC(SceneSpriteDraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 0x14;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = r[fen::SP] + 8;
    FEN_CALL(SceneSpritePlace);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[fen::SP] += 0x14;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[4] + kSprFxHandle) != kNone) {
        r[2] = fen::Ld8(r, r[4] + kSprFxAnchor);
        if (r[2] <= 3) {
            FEN_CYCLES(5);
            r[0] = r[fen::SP];
            r[1] = r[4] + kSprRec;
            FEN_CALL(ObjRecFn1cf90);
            FEN_CYCLES(6);
            fen::St32(r, r[fen::SP] + 8, fen::LdS16(r, r[fen::SP] + 0));
            fen::St32(r, r[fen::SP] + 12, fen::LdS16(r, r[fen::SP] + 2));
            r[2] = r[fen::SP] + 8;
            r[0] = r[4];
            r[1] = r[6];
            r[3] = r[7];
            FEN_CALL_NTH(SpriteEffectPlace, 1);
        } else {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[6];
            r[2] = 0;
            r[3] = r[7];
            FEN_CALL_NTH(SpriteEffectPlace, 2);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5];
    FEN_CALL(SpriteShadowDraw);
    FEN_CYCLES(2);
    r[fen::SP] += 0x14;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The effect command of a sprite's effect: command 0 names the effect, 1 stops
// it, other commands go to the named effect; carried out at the next placement.
FEN_FUNC(SpriteEffectCommand) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[1])));
    r[6] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[2])));
    if (!(fen::Ld16(r, r[4] + kSprFlags) & kFlagEffect)) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (r[5] == 0) {
        FEN_CYCLES(5);
        fen::St16(r, r[4] + kSprFxId, r[6]);
        fen::St8(r, r[4] + kSprFxByte, r[3]);
        fen::St8(r, r[4] + kSprFxAnchor, fen::InArg(r, f, 0));
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SpriteEffectBusy);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (r[5] == kFxStop) {
        fen::St16(r, r[4] + kSprFxState, kFxStop);
    } else if (r[6] == fen::LdS16(r, r[4] + kSprFxId)) {
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kSprFxState, r[5]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The effect command with the effect's own anchor when none (a negative one) is given.
FEN_FUNC(SpriteEffectCommandEx) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    if (Less(r[8], 0)) {
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL_OVERLAY(Ov10Fn2bf00c);
        r[8] = r[0];
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[8]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(SpriteEffectCommand);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Places a sprite and moves its effect object with it; no shadow. The same
// code sits at three addresses.
FEN_FUNC(SceneSpritePlaceWithEffect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[2] = r[5];
    r[3] = r[6];
    r[1] = 0;
    FEN_CALL(SceneSpritePlace);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    r[3] = r[6];
    FEN_CALL(SpriteEffectPlace);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
FEN_ALSO_AT(SceneSpritePlaceWithEffect, 0x022F6FA8, 11, 0);
FEN_ALSO_AT(SceneSpritePlaceWithEffect, 0x022F7064, 11, 0);

// 1 while the sprite's effect is queued or its object lives; an object that
// has ended is forgotten here.
FEN_FUNC(SpriteEffectBusy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::LdS16(r, r[4] + kSprFxId) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    if (fen::LdS16(r, r[4] + kSprFxState) != kNone || fen::LdS16(r, r[4] + kSprFxHandle) == kNone) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[4] + kSprFxHandle);
    FEN_CALL_OVERLAY(Ov10Fn2bf964);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    fen::St16(r, r[4] + kSprFxHandle, kNone);
    fen::St16(r, r[4] + kSprFxId, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
