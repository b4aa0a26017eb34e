// An effect's life after creation: the per-frame step that moves, draws and
// sounds it, and its release by handle, by record or when its animation ends.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov29.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kDestroySystemPool = 0x022BDE44, kResourceTablePool = 0x022BDF30, kFileStepSystemPool = 0x022BDFBC,
              kOriginPool = 0x022BF758, kFollowYPriorityPool = 0x022BF75C, kStepSystemPool = 0x022BF760,
              kFileReleasePool = 0x022C04D4;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kNoBase = 99; // a base coordinate that hides the effect this frame
constexpr u32 kColumnKind3 = 0, kColumnKind4 = 1, kColumnFile = 2, kColumnKind6 = 3;
constexpr u32 kScreenModeNormal = 0, kScreenModeAfterFile = 13;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 FxSystem(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline bool IsFileKind(u32 kind) { return kind == 5 || kind == 6; }
} // namespace

// Removes effect r0: the file animation's screen, the reference counts of its
// graphics, then the record; r1 = 1 gives its own graphics back.
FEN_FUNC(Ov10FxDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    FEN_CALL(Ov10FxIndexOf);
    FEN_CYCLES(2);
    if (r[0] == kNone) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(4);
    r[6] = FxSystem(r, kDestroySystemPool);
    r[5] = r[6] + r[0] * kFxRecordBytes;
    if (IsFileKind(fen::Ld32(r, r[5] + kFxSetupKind))) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL(Ov10FxRowMap);
        FEN_CALL(LayerAnimScreenClear);
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kFxRowBytes, 0);
        if (fen::Ld32(r, r[6] + kFxMode) == 0) {
            r[0] = kScreenModeNormal;
            r[1] = 0;
            FEN_CALL_OVERLAY(SetScreenMode);
        }
        FEN_CYCLES(1);
        r[0] = r[5] + kFxFileAnim;
        FEN_CALL(LayerAnimPlayerClose);
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[5] + kFxRow);
    switch (fen::Ld32(r, r[5] + kFxSetupKind)) {
    case 3:
    case 4:
        r[0] = fen::Ld32(r, r[5] + kFxSetupKind) == 3 ? kColumnKind3 : kColumnKind4;
        FEN_CALL_NTH(Ov10FxRefEntry, 1);
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[5] + kFxSetupKind) == 4 && fen::Ld32(r, r[0] + kRefKey) != fen::Ld32(r, r[5] + kFxFile))
            break;
        r[1] = fen::Ld32(r, r[0] + kRefCount);
        if (r[1] == 0) break;
        FEN_CYCLES(3);
        fen::St32(r, r[0] + kRefCount, --r[1]);
        if (r[1] == 0) fen::St32(r, r[0] + kRefKey, kNone);
        break;
    default:
        r[0] = fen::Ld32(r, r[5] + kFxSetupKind) == 6 ? kColumnKind6 : kColumnFile;
        FEN_CALL_NTH(Ov10FxRefEntry, 2);
        FEN_CYCLES(3);
        fen::St32(r, r[0] + kRefKey, kNone);
        fen::St32(r, r[0] + kRefCount, 0);
        break;
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(Ov10FxRecordClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Frees record r0; r1 = 1 gives its own graphics or animation file back.
FEN_FUNC(Ov10FxRecordClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kFxHandle, kNone);
    fen::St8(r, r[4] + kFxNoWait, 0);
    if (!IsFileKind(fen::Ld32(r, r[4] + kFxKind))) {
        FEN_CYCLES(2);
        if (fen::Ld16(r, r[4] + kFxResHandle) != 0) {
            if (r[1] != 0) {
                FEN_CYCLES(3);
                r[0] = fen::Ld32(r, fen::Ld32(r, kResourceTablePool));
                r[1] = fen::Ld16(r, r[4] + kFxResHandle);
                FEN_CALL(ObjRecVeneer1d72c);
            }
            FEN_CYCLES(1);
            fen::St16(r, r[4] + kFxResHandle, 0);
        }
    } else if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[4] + kFxFileHandle);
        FEN_CALL(Ov10FxFileRelease);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Steps a file-animation effect; 0 once its animation has ended and the effect is gone.
FEN_FUNC(Ov10FxFileStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kFxFileAnim;
    FEN_CALL(LayerAnimPlayerStep);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(Ov10FxRecordClear);
    FEN_CYCLES(4);
    r[5] = FxSystem(r, kFileStepSystemPool);
    fen::St8(r, r[5] + kFxRowBytes + fen::Ld32(r, r[4] + kFxRow), 0);
    if (fen::Ld32(r, r[5] + kFxMode) == 0) {
        r[0] = kScreenModeAfterFile;
        r[1] = 0;
        FEN_CALL_OVERLAY(SetScreenMode);
    }
    FEN_CYCLES(2);
    r[0] = kColumnFile;
    r[1] = fen::Ld32(r, r[4] + kFxRow);
    FEN_CALL(Ov10FxRefEntry);
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kRefKey, kNone);
    fen::St32(r, r[0] + kRefCount, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Stops effect r0's animation where it stands; the effect stays.
FEN_FUNC(Ov10FxHalt) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov10FxGet);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kFxByte314, 0);
    r[0] = fen::Ld32(r, r[4] + kFxSetupKind);
    FEN_CALL(Ov10FxKindIsFile);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4] + kFxFileAnim;
        r[1] = 0;
        FEN_CALL(LayerAnimPlayerHold);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, r[4] + kFxSetupKind);
    FEN_CALL(Ov10FxKindIsSprite);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4] + kFxObject;
        r[1] = 0;
        FEN_CALL(ObjRecSetPaused);
    }
    FEN_POP_RETURN(kR4);
}

// One frame of effect record r0 seen from the view at r1 (x, y halfwords); 1
// while the effect is one to wait for.
FEN_FUNC(Ov10FxStep) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (fen::Ld32(r, r[4] + kFxHandle) == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(2);
    if (S(fen::Ld32(r, r[4] + kFxParams + kPrmDelay)) <= 0) {
        FEN_CYCLES(2);
        r[6] = r[4] + kFxObject;
        if (IsFileKind(fen::Ld32(r, r[4] + kFxSetupKind))) {
            r[0] = r[4];
            FEN_CALL(Ov10FxFileStep);
        } else {
            r[0] = r[6];
            FEN_CALL(ObjRecIsRunning);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[6];
                FEN_CALL(ObjRecSubUpdate);
                FEN_CYCLES(8);
                r[7] = 3;
                r[0] = fen::Ld32(r, r[4] + kFxParams + kPrmVariant);
                if ((fen::Ld32(r, r[4] + kFxResProperty) & 7) == 0 && r[0] - 3 < 3) r[7] = 253;
                r[0] = fen::Ld32(r, kOriginPool);
                r[8] = fen::LdS16(r, r[0] + 12);
                r[9] = fen::LdS16(r, r[0] + 14);
                if (fen::LdS8(r, r[4] + kFxParams + kPrmPosMode) != kNone) {
                    r[8] = fen::LdS16(r, r[4] + kFxParams + kPrmBaseX);
                    r[9] = fen::LdS16(r, r[4] + kFxParams + kPrmBaseY);
                }
                if (r[8] != kNoBase && r[9] != kNoBase) {
                    FEN_CYCLES(12);
                    r[10] = fen::LdS16(r, r[4] + kFxParams + kPrmX);
                    r[11] = fen::LdS16(r, r[4] + kFxParams + kPrmY);
                    r[2] = fen::Ld32(r, r[4] + kFxParams + kPrmPriority);
                    if (r[2] == fen::Ld32(r, kFollowYPriorityPool)) {
                        r[2] = r[11] - fen::LdS16(r, r[5] + 2);
                        r[2] = fen::Asr(r[2] + fen::Lsr(r[2], 31), 1) + r[7];
                    }
                    fen::St16(r, r[4] + kFxParams + kPrmX, r[10] + fen::Ld16(r, r[4] + kFxVelX));
                    fen::St16(r, r[4] + kFxParams + kPrmY, r[11] + fen::Ld16(r, r[4] + kFxVelY));
                    r[10] = r[8] + r[10] - fen::LdS16(r, r[5]);
                    r[11] = r[9] + r[11] - fen::LdS16(r, r[5] + 2);
                    if (S(r[10]) > -64 && S(r[10]) < 319 && S(r[11]) > -64 && S(r[11]) < 256) {
                        FEN_CYCLES(2);
                        r[7] = r[2];
                        r[0] = r[6];
                        r[1] = r[4] + kFxParams + kPrmDisplay;
                        FEN_CALL(ObjRecSetParams6);
                        FEN_CYCLES(4);
                        fen::St16(r, r[6] + 28, r[10]);
                        fen::St16(r, r[6] + 30, r[11]);
                        fen::St16(r, r[6] + 56, r[7]);
                        r[0] = r[6];
                        FEN_CALL(ObjRecTick);
                    }
                }
            } else {
                FEN_CYCLES(4);
                r[1] = 0;
                r[0] = fen::Ld32(r, r[4] + kFxKind);
                if (r[0] - 3 < 3) {
                    r[1] = 1;
                    if (fen::Ld32(r, r[4] + kFxParams + kPrmFlags) & 1) goto countDowns;
                }
                FEN_CYCLES(2);
                r[0] = fen::LdS16(r, r[4] + kFxHandle);
                FEN_CALL(Ov10FxDestroy);
            }
        }
    }
countDowns:
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kFxParams + kPrmDelay);
    if (S(r[0]) > 0) fen::St32(r, r[4] + kFxParams + kPrmDelay, r[0] - 1);
    if (fen::Ld32(r, r[4] + kFxSound) != kNone && fen::Ld32(r, r[4] + kFxSoundCountdown) == 0) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, FxSystem(r, kStepSystemPool) + kFxMode) == 0) {
            r[0] = fen::Ld32(r, r[4] + kFxSound);
            FEN_CALL(SndVeneer17c80);
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kFxSound, kNone);
        fen::St32(r, r[4] + kFxSoundCountdown, kNone);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kFxSoundCountdown);
    if (S(r[0]) > 0) fen::St32(r, r[4] + kFxSoundCountdown, r[0] - 1);
    r[0] = fen::Ld8(r, r[4] + kFxNoWait) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Gives a loaded animation file back through the game's file-animation layer.
FEN_FUNC(Ov10FxFileRelease) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kFileReleasePool));
}
